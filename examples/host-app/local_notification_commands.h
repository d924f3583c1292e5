// host-app-push's commands on the app's pending local notifications.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>

namespace hostapp {

// Adds the subcommands "schedule FILE", "pending", "remove ID" and "prune" to `app`. The one
// chosen on the command line sets `run` to its action, which returns the exit status.
void addLocalNotificationCommands(CLI::App& app, std::function<int()>& run);

}  // namespace hostapp
