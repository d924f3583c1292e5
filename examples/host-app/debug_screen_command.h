// host-app-push's command that draws the push kit's debug screen.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>

namespace hostapp {

// Adds the subcommand "debug-screen --out FILE.png" to `app`. When it is chosen on the command
// line it sets `run` to its action, which returns the exit status.
void addDebugScreenCommand(CLI::App& app, std::function<int()>& run);

}  // namespace hostapp
