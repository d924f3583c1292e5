// host-app-push: a host app that drives the push kit. Without a command it walks through
// initialisation, device token, user id, the push switch off and on, and a permission request,
// against a loopback push backend, printing the analytics events as the kit hands them over and
// the kit log after each step. Its commands act on the app's pending local notifications
// (local_notification_commands.h) or draw the kit's debug screen (debug_screen_command.h).
//
//   host-app-push [--home DIR] [--backend URL]
//   host-app-push [--home DIR] schedule FILE | pending | remove ID | prune
//   host-app-push [--home DIR] debug-screen --out FILE.png
//
// --home sets the simulator home (default: $PLATFORM_HOME or the simulator's default). Without
// --backend an in-process loopback backend is started with a fresh random secret; with it, the
// secret comes from $ORVANTA_PUSH_SECRET and must be the backend's.
#include <sys/random.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include "OrvantaPushKit/ov_push.h"
#include "OrvantaPushKit/ov_push_logger.h"
#include "debug_screen_command.h"
#include "local_notification_commands.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/description.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/json.h"
#include "platform/uikit/application.h"
#include "push_backend.h"

namespace {

using namespace std::chrono_literals;
using pushkit::Authorization;
using pushkit::OVPush;

constexpr const char* kProductionId = "demo-production";
constexpr const char* kKeyId = "demo-key";

std::mutex gOutput;

void say(const std::string& text) {
  std::lock_guard lock(gOutput);
  std::cout << text << std::endl;
}

// Prints every event the kit hands over, on whatever thread it comes.
class PrintingDelegate final : public pushkit::PushDelegate {
 public:
  void logEvent(const std::string& name, const platform::Dictionary& parameters) override {
    say("  event  " + name + " " + platform::description(parameters));
  }
};

// The app delegate: the system's device token goes to the kit.
class AppDelegate final : public platform::UIApplicationDelegate {
 public:
  bool registered = false;
  void didRegisterForRemoteNotificationsWithDeviceToken(platform::UIApplication&,
                                                        const platform::Data& token) override {
    say("  app    device token received (" + std::to_string(token.size()) + " bytes)");
    registered = true;
    OVPush::shared().registerAPNSToken(token);
  }
  void didFailToRegisterForRemoteNotificationsWithError(platform::UIApplication&,
                                                        const platform::Error& error) override {
    say("  app    remote notifications unavailable: " + error.localizedDescription());
    registered = true;
  }
};

std::string randomSecret() {
  unsigned char bytes[16];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return "";
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += hex[b >> 4];
    out += hex[b & 0xf];
  }
  return out;
}

// Prints the kit log messages written since the last call, one block per message.
void printNewLog() {
  static std::size_t printed = 0;
  const std::string all = pushkit::OVPushLogger::allLog();
  while (printed < all.size()) {
    std::size_t end = all.find("\n\n", printed);
    if (end == std::string::npos) end = all.size();
    std::string block = "  log    ";
    for (char c : all.substr(printed, end - printed)) {
      block += c;
      if (c == '\n') block += "         ";
    }
    say(block);
    printed = end + 2;
  }
}

// Where the current step's part of the kit log starts.
std::size_t gStepStart = 0;

// Whether the current step's part of the kit log holds one of `texts`.
bool logHas(std::initializer_list<const char*> texts) {
  const std::string all = pushkit::OVPushLogger::allLog();
  for (const char* text : texts) {
    if (all.find(text, gStepStart) != std::string::npos) return true;
  }
  return false;
}

void waitFor(const std::string& what, const std::function<bool()>& done) {
  if (!platform::RunLoop::runMainUntil(done, 10s)) say("  (gave up waiting for " + what + ")");
  platform::RunLoop::runMainUntil([] { return false; }, 50ms);  // late events of the step
  printNewLog();
}

void step(const std::string& title) {
  gStepStart = pushkit::OVPushLogger::allLog().size();
  say("\n== " + title);
}

// A main bundle whose Info.json points the kit at `backendURL`.
std::filesystem::path writeBundle(const std::filesystem::path& home,
                                  const std::string& backendURL) {
  auto folder = home / "Bundles" / "host-app-push";
  std::filesystem::create_directories(folder / "strings");
  platform::Dictionary info{{"CFBundleIdentifier", "com.orvanta.sudoku.demo"},
                            {"CFBundleShortVersionString", "4.12.0"},
                            {"OVPushBackendURL", backendURL}};
  std::ofstream(folder / "Info.json") << *platform::JSONSerialization::data(
      platform::Value(std::move(info)), platform::JSONSerialization::prettyPrinted);
  std::ofstream(folder / "strings" / "en.json") << "{}";
  return folder;
}

int usage(const std::string& problem) {
  std::cerr << "host-app-push: " << problem << std::endl;
  return 2;
}

}  // namespace

namespace {

// The walkthrough against the push backend at `backendURL` (a loopback one when empty).
int walkthrough(std::string backendURL) {
  std::string secret;
  std::unique_ptr<pushtools::PushBackend> backend;
  if (backendURL.empty()) {
    secret = randomSecret();
    if (secret.empty()) return usage("no random source for the demo secret");
    backend = std::make_unique<pushtools::PushBackend>(
        pushtools::PushBackend::Credentials{kProductionId, kKeyId, secret});
    if (!backend->start()) return usage("cannot start the loopback backend");
    backendURL = backend->baseURL();
  } else {
    const char* fromEnvironment = std::getenv("ORVANTA_PUSH_SECRET");
    if (!fromEnvironment || !*fromEnvironment) return usage("$ORVANTA_PUSH_SECRET is not set");
    secret = fromEnvironment;
  }

  const auto home = platform::platformHome();
  std::filesystem::create_directories(home);
  platform::Bundle::setMain(writeBundle(home, backendURL));
  say("simulator home: " + home.string());
  say("push backend:   " + backendURL);
  say("system log:     " + (home / "Logs" / "system.log").string() +
      " (or the journal when it runs)");

  auto events = std::make_shared<PrintingDelegate>();
  auto app = std::make_shared<AppDelegate>();
  platform::UIApplication::shared().setDelegate(app);
  OVPush::setIsLogEnabled(true);
  auto& push = OVPush::shared();

  step("initialise (debug mode, no live activities) and receive the device token");
  OVPush::initialize(kProductionId, kKeyId, secret, false, true, events);
  waitFor("the device token", [&] { return app->registered; });

  step("user id known: the device registers");
  push.updateLUID("player-1001");
  waitFor("the registration decision", [] {
    return logHas({"[Token] ReportToken success!", "[Token] ReportToken failure", "缺少关键参数",
                   "没有发生变化"});
  });

  step("push switch off: delete the registration token and deregister");
  push.setIsPushEnabled(false);
  waitFor("the deregistration reply",
          [] { return logHas({"[Token] Unreigster"}) && logHas({"[Token] DeleteToken "}); });

  step("push switch on: fetch a token and register again");
  push.setIsPushEnabled(true);
  waitFor("the registration reply", [] {
    return logHas({"[Token] ReportToken success!", "[Token] ReportToken failure"});
  });

  step("notification permission");
  std::optional<Authorization::Status> status;
  push.getAuthorizationStatus([&](Authorization::Status s) { status = s; });
  waitFor("the status", [&] { return status.has_value(); });
  say("  app    status: " + Authorization::description(*status));
  std::optional<bool> granted;
  push.requestAuthorization(Authorization::Options::standard, "demo-onboarding",
                            [&](bool ok, std::optional<pushkit::PushError::Authorization> error) {
                              granted = ok;
                              if (error) {
                                say("  app    permission failed with code " +
                                    std::to_string(pushkit::PushError::errorCode(*error)));
                              }
                            });
  waitFor("the permission answer", [&] { return granted.has_value(); });
  say(std::string("  app    granted: ") + (*granted ? "yes" : "no"));
  std::optional<bool> canOpenSettings;
  push.canOpenAuthorization(Authorization::Options::openSettings,
                            [&](bool b) { canOpenSettings = b; });
  waitFor("the settings answer", [&] { return canOpenSettings.has_value(); });
  say(std::string("  app    settings page can change something: ") +
      (*canOpenSettings ? "yes" : "no"));

  if (backend) {
    step("what the backend received");
    for (const auto& r : backend->received()) {
      say("  " + r.path + (r.accepted ? "  signature ok  " : "  REFUSED  ") + r.body);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) try {
  CLI::App app{
      "Plays a host app that links the push kit. Without a command: initialisation, device "
      "token, user id, push switch off and on, and a permission request, printing the analytics "
      "events and the kit log. The commands act on the app's pending local notifications in the "
      "simulator home; the app's bundle (images named by definitions) is $PLATFORM_BUNDLE, else "
      "<home>/Bundles/host-app-push.",
      "host-app-push"};
  app.set_version_flag("--version",
                       std::string("host-app-push (push kit ") + pushkit::OVPush::sdkVersion + ")");
  std::string home, backendURL;
  app.add_option("--home", home, "simulator home (default $PLATFORM_HOME)");
  app.add_option("--backend", backendURL,
                 "push backend for the walkthrough (its secret in $ORVANTA_PUSH_SECRET); without "
                 "it a loopback backend is started in-process");
  app.require_subcommand(0, 1);
  app.fallthrough();  // --home may also follow the command
  std::function<int()> run;
  hostapp::addLocalNotificationCommands(app, run);
  hostapp::addDebugScreenCommand(app, run);
  app.footer("Exit status: 0 done, 1 failed or no such pending request, 2 bad usage or input.");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? 0 : 2;
  }
  if (!home.empty()) setenv("PLATFORM_HOME", home.c_str(), 1);
  if (run && !backendURL.empty()) return usage("--backend belongs to the walkthrough only");
  if (run) return run();
  return walkthrough(backendURL);
} catch (const std::exception& error) {
  std::cerr << "host-app-push: " << error.what() << std::endl;
  return 1;
}
