/*
 * Adds the debug-screen subcommand, which draws the push kit's debug screen into a PNG file.
 * During parsing, --out is stored in a shared string, and only when the subcommand is chosen is
 * run set to a closure that main calls later. drawDebugScreen then picks the app bundle, connects
 * a scene whose window shows homeScreen, and asks the kit for its debugger. It turns the main run
 * loop until the pending list has arrived, then draws the window and writes it out. Every failure
 * goes through fail, which writes to stderr and returns the exit status.
 */
#include "debug_screen_command.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>

#include "OrvantaPushKit/local_push_debug_view_controller.h"
#include "OrvantaPushKit/ov_push.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/text.h"
#include "platform/uikit/application.h"
#include "platform/uikit/container_view_controllers.h"
#include "platform/uikit/ui_scene.h"
#include "platform/uikit/ui_window.h"
#include "platform/uikit/view_drawing.h"

namespace hostapp {
namespace {

using namespace std::chrono_literals;

// The status is 1 by default; callers pass 2 for a bad --out path, which main's help lists as bad
// usage.
int fail(const std::string& problem, int status = 1) {
  std::cerr << "host-app-push debug-screen: " << problem << std::endl;
  return status;
}

// The app whose pending requests are shown: $PLATFORM_BUNDLE when set, else the host app's folder
// under the simulator home, which the walkthrough and the scheduling commands make.
void useAppBundle() {
  if (const char* bundle = std::getenv("PLATFORM_BUNDLE"); bundle && *bundle) return;
  const auto folder = platform::platformHome() / "Bundles" / "host-app-push";
  // The main bundle is switched only when the folder already has an Info.json. Nothing is created
  // here, so otherwise the default bundle stays.
  if (std::filesystem::exists(folder / "Info.json")) platform::Bundle::setMain(folder);
}

// The host app's own first screen, under the debug screen's sheet.
std::shared_ptr<platform::UIViewController> homeScreen() {
  auto home = std::make_shared<platform::UIViewController>();
  // A light grey given as 0 to 1 fractions of 242, 242 and 247 out of 255, fully opaque.
  home->view()->setBackgroundColor(platform::UIColor(242 / 255.0, 242 / 255.0, 247 / 255.0, 1));
  // The navigation controller, not the plain screen, becomes the window's root. Its
  // presentedViewController is what gets read after showDebugger.
  return std::make_shared<platform::UINavigationController>(home);
}

// Launches the app's interface (one window scene whose state the simulator decides), asks the
// kit for its debug screen, waits for the pending list and draws the window to `out`.
int drawDebugScreen(const std::filesystem::path& out) {
  // With an error_code, status does not throw. A path that cannot be checked reads as not
  // existing, so only the write below can fail on it.
  std::error_code error;
  const auto status = std::filesystem::status(out, error);
  // Refuses a folder or other non-file before any scene is made. A missing file is allowed.
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    return fail(out.string() + " exists and is not a regular file", 2);
  }
  useAppBundle();

  auto scene = std::make_shared<platform::UIWindowScene>();
  platform::UIApplication::shared().connectScene(scene);
  platform::UIWindow window(*scene);
  window.setRootViewController(homeScreen());
  window.makeKeyAndVisible();

  // The cast yields null when nothing was presented or when something other than the debug screen
  // was.
  pushkit::OVPush::shared().showDebugger();
  auto screen = std::dynamic_pointer_cast<pushkit::LocalPushDebugViewController>(
      window.rootViewController()->presentedViewController());
  if (!screen) {
    return fail(
        "the kit showed no debug screen: the app's scene is not foreground-active "
        "(device profile \"sceneActivationState\")");
  }
  // Turns the main loop, rechecking the condition, until notificationStrings holds a value or 10
  // seconds pass. The list arrives after showDebugger returns.
  if (!platform::RunLoop::runMainUntil([&] { return screen->notificationStrings().has_value(); },
                                       10s)) {
    return fail("the pending requests did not arrive within 10 s");
  }
  // 3 is the pixels per point named in the command's help, so a window 390 points wide gives an
  // image 1170 pixels wide.
  auto image = platform::drawViewHierarchy(window, 3);
  if (!image) return fail("the screen could not be drawn");
  if (!image->writePNG(out)) return fail("cannot write " + out.string());
  std::cout << "debug screen: " << screen->notificationStrings()->size()
            << " pending request(s), drawn to " << out.string() << " (" << image->width() << "x"
            << image->height() << " px)" << std::endl;
  return 0;
}

}  // namespace

void addDebugScreenCommand(CLI::App& app, std::function<int()>& run) {
  auto* command = app.add_subcommand(
      "debug-screen",
      "Open the push kit's debug screen over the app's first screen and draw it as the phone "
      "shows it (3 pixels per point), once the pending list has arrived");
  // Shared so the string outlives this function: CLI11 fills it while parsing, and the run closure
  // reads it afterwards.
  auto out = std::make_shared<std::string>();
  command->add_option("--out", *out, "PNG file to write (a name ending in .png)")
      ->required()
      ->type_name("FILE.png")
      ->check(CLI::Validator(
          [](std::string& path) -> std::string {
            // The extension is lowercased before comparing, so "shot.PNG" passes. A name without
            // an extension gives "" and fails.
            const std::string extension = std::filesystem::path(path).extension().string();
            // CLI11 validators return an empty string for success and the error text otherwise.
            return platform::asciiLowercased(extension) == ".png"
                       ? ""
                       : "'" + path + "' is not a .png file name";
          },
          "", "FILE.png"));
  // The caller's `run` is captured by reference, so it must still exist when CLI11 parses. The
  // stored closure holds only the shared path.
  command->callback([&run, out] { run = [out] { return drawDebugScreen(*out); }; });
}

}  // namespace hostapp
