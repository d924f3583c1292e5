// host-app-push: a host app that drives the push kit. Without a command it walks through the
// app-side life of the kit (walkthrough.h) against a push backend, printing every analytics event
// and kit log line. Its commands act on the app's pending local notifications
// (local_notification_commands.h) or draw the kit's debug screen (debug_screen_command.h).
//
//   host-app-push [--home DIR] [--backend URL [--production-id ID] [--key-id KEY]]
//   host-app-push [--home DIR] schedule FILE | pending | remove ID | prune
//   host-app-push [--home DIR] debug-screen --out FILE.png
//
// --home sets the simulator home (default: $PLATFORM_HOME or the simulator's default). Without
// --backend an in-process loopback backend is started with a fresh random secret; with it, the
// secret is the one loopback-push-backend uses by default ($ORVANTA_PUSH_SECRET, else the one kept
// under the simulator home), and the two identifiers default to the backend's too.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

#include "OrvantaPushKit/ov_push.h"
#include "debug_screen_command.h"
#include "local_notification_commands.h"
#include "platform/cli/command_line.h"
#include "walkthrough.h"

namespace cli = platform::cli;
namespace fs = std::filesystem;

namespace {

// Makes `home` (from --home; empty: $PLATFORM_HOME, else the simulator's default) the simulator
// home. A home named on the command line or in $PLATFORM_HOME must be a folder; the commands that
// only read or change what is already there (pending, remove, prune, debug-screen) refuse one
// that does not exist rather than make an empty one, the others make it. Returns the exit status
// of a usage error, or nothing.
std::optional<int> useHome(const CLI::App& app, std::string home) {
  std::string source = "--home";
  if (!home.empty()) {
    setenv("PLATFORM_HOME", home.c_str(), 1);
  } else if (const char* variable = std::getenv("PLATFORM_HOME"); variable && *variable) {
    home = variable;
    source = "$PLATFORM_HOME";
  } else {
    return std::nullopt;
  }
  const std::string named = source + ": '" + home + "'";
  std::error_code error;
  const auto status = fs::status(home, error);
  if (fs::exists(status)) {
    if (fs::is_directory(status)) return std::nullopt;
    return cli::usageError(app, named + " is not a folder");
  }
  if (error && error != std::errc::no_such_file_or_directory) {
    return cli::usageError(app, named + " cannot be reached: " + error.message());
  }
  for (const char* reading : {"pending", "remove", "prune", "debug-screen"}) {
    if (app.got_subcommand(reading)) {
      return cli::usageError(app, named + " does not exist, so nothing is scheduled there");
    }
  }
  if (!fs::create_directories(home, error) && error) {
    return cli::usageError(app, named + " cannot be made: " + error.message());
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) try {
  CLI::App app{
      "Plays a host app that links the push kit. Without a command it walks through the kit's "
      "app-side life against a push backend: initialisation, device token, user id, "
      "activations, tapped local and remote notifications, background and return, a "
      "live-activity deep link, a failing tracking endpoint and its retries, live activities "
      "closed and push-to-start tokens registered, printing every analytics event and kit log "
      "line. The commands act on the app's pending local notifications in the simulator home; "
      "the app's bundle (images named by definitions) is $PLATFORM_BUNDLE, else "
      "<home>/Bundles/host-app-push.",
      "host-app-push"};
  cli::configure(
      app,
      "The walkthrough's secret with --backend: $ORVANTA_PUSH_SECRET, else the one "
      "loopback-push-backend keeps in\n$PLATFORM_HOME/PushBackend/secret; it is never "
      "printed.\n"
      "Exit status: 0 done, 1 failed (stderr says what: the backend refused or could "
      "not be reached, too\nfew file descriptors or threads, the notification store failed) or "
      "no such pending request,\n2 bad usage or input (an alarm time outside the calendar too).",
      std::string("host-app-push ") + cli::kVersion + " (push kit " + pushkit::OVPush::sdkVersion +
          ")");
  std::string home;
  hostapp::WalkthroughOptions walkthrough;
  app.add_option("--home", home,
                 "simulator home (default $PLATFORM_HOME); pending, remove, prune and "
                 "debug-screen need one that exists");
  app.add_option("--backend", walkthrough.backendURL,
                 "push backend for the walkthrough (its secret in $ORVANTA_PUSH_SECRET); without "
                 "it a loopback backend is started in-process");
  app.add_option("--production-id", walkthrough.productionId,
                 "production id the backend expects (default demo-production)")
      ->check(cli::NotEmpty());
  app.add_option("--key-id", walkthrough.keyId, "API key id the backend expects (default demo-key)")
      ->check(cli::NotEmpty());
  app.require_subcommand(0, 1);
  app.fallthrough();  // --home may also follow the command
  std::function<int()> run;
  hostapp::addLocalNotificationCommands(app, run);
  hostapp::addDebugScreenCommand(app, run);
  if (auto status = cli::parse(app, argc, argv)) return *status;
  if (auto status = useHome(app, home)) return *status;
  const bool walkthroughOptions =
      app.count("--backend") + app.count("--production-id") + app.count("--key-id") > 0;
  if (run && walkthroughOptions)
    return cli::usageError(
        app, "--backend, --production-id and --key-id belong to the walkthrough only");
  if (run) return run();
  if (app.count("--backend") > 0) {
    auto url = platform::URL::string(walkthrough.backendURL);
    if (!url || (url->scheme() != "http" && url->scheme() != "https") || url->host().empty()) {
      return cli::usageError(app,
                             "--backend: '" + walkthrough.backendURL + "' is not an http(s) URL");
    }
  }
  return hostapp::runWalkthrough(walkthrough);
} catch (const std::exception& error) {
  std::cerr << "host-app-push: " << error.what() << std::endl;
  return 1;
}
