// The window and view-controller helpers: key window, scene manifest, root and top controllers.
#include "OrvantaZodaRid/ui_wrappers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/foundation/bundle.h"
#include "platform/testing/connected_scenes.h"
#include "platform/testing/temp_home.h"
#include "platform/uikit/application.h"
#include "platform/uikit/container_view_controllers.h"
#include "platform/uikit/ui_scene.h"

namespace {

using namespace std::chrono_literals;
using platform::UIViewController;
using platform::UIWindow;
using State = platform::UIScene::ActivationState;
using Window = zodarid::ovx_t<UIWindow>;
using Controller = zodarid::ovx_t<UIViewController>;

// Each case overwrites Info.json in a temporary folder and installs that folder as the main
// bundle. Only a real boolean under the manifest yields a value. A missing manifest, a non-object
// manifest, a missing key, or the number 1 all give nullopt.
TEST(UIWrappers, MultipleScenesSwitchFromTheSceneManifest) {
  platform::testing::TempHome home;
  const auto folder = home.path() / "Bundle";
  std::filesystem::create_directories(folder);
  const std::pair<const char*, std::optional<bool>> cases[] = {
      {R"({})", std::nullopt},
      {R"({"UIApplicationSceneManifest":true})", std::nullopt},
      {R"({"UIApplicationSceneManifest":{}})", std::nullopt},
      {R"({"UIApplicationSceneManifest":{"UIApplicationSupportsMultipleScenes":1}})", std::nullopt},
      {R"({"UIApplicationSceneManifest":{"UIApplicationSupportsMultipleScenes":false}})", false},
      {R"({"UIApplicationSceneManifest":{"UIApplicationSupportsMultipleScenes":true}})", true},
  };
  for (const auto& [info, expected] : cases) {
    SCOPED_TRACE(info);
    std::ofstream(folder / "Info.json") << info;
    platform::Bundle::setMain(folder);
    EXPECT_EQ(Window::isMultipleScenesSupported(), expected);
  }
  // Clears the main-bundle override, so later tests do not read the temporary folder.
  platform::Bundle::setMain(std::nullopt);
}

TEST(UIWrappers, ControllerKeyWindowAndRoot) {
  platform::testing::ConnectedScenes scenes;
  auto scene = scenes.add(true, State::foregroundActive);
  // Two calls give two distinct windows in the one scene. Each holds its own root, and only the
  // first is made key below.
  UIWindow* window = scenes.window(scene);
  UIWindow* other = scenes.window(scene);
  auto root = std::make_shared<UIViewController>();
  auto elsewhere = std::make_shared<UIViewController>();
  auto loose = std::make_shared<UIViewController>();
  window->setRootViewController(root);
  other->setRootViewController(elsewhere);
  // Setting roots alone makes nothing key, so all three lookups give nullptr until
  // makeKeyAndVisible runs.
  EXPECT_EQ(Controller::rootViewController(), nullptr);  // no key window yet
  EXPECT_EQ(Window::keyWindow(), nullptr);
  EXPECT_EQ(zodarid::ovx(root).keyWindow(), nullptr);

  window->makeKeyAndVisible();
  EXPECT_EQ(Window::keyWindow(), window);
  EXPECT_EQ(Controller::rootViewController(), root);
  EXPECT_EQ(zodarid::ovx(root).keyWindow(), window);
  EXPECT_EQ(zodarid::ovx(elsewhere).keyWindow(), nullptr);  // in a window that is not key
  EXPECT_FALSE(loose->isViewLoaded());
  // Asking a view-less controller for its key window loads its view, which flips isViewLoaded.
  // That view belongs to no window, so the answer is nullptr.
  EXPECT_EQ(zodarid::ovx(loose).keyWindow(), nullptr);  // loads its view, which is in no window
  EXPECT_TRUE(loose->isViewLoaded());
  // base() hands back the very window that was wrapped, not another object.
  EXPECT_EQ(&zodarid::ovx(*window).base(), window);

  // With the only scene in the background, root and top lookups both give nullptr, even though the
  // window still holds its root.
  scene->setActivationState(State::background);
  EXPECT_EQ(Controller::rootViewController(), nullptr);
  EXPECT_EQ(Controller::topViewController(), nullptr);
}

// The walk starts at the key window's root. A navigation controller goes to its top, a tab bar to
// its selected child, and a split view to its last child. A container with nothing to descend into
// is its own answer, and a presented controller is chosen before a container's children.
TEST(UIWrappers, TopViewControllerWalk) {
  using std::make_shared;
  auto plain = make_shared<UIViewController>();
  auto first = make_shared<UIViewController>(), second = make_shared<UIViewController>();
  auto navigation = make_shared<platform::UINavigationController>(first);
  navigation->pushViewController(second, false);
  auto tabs = make_shared<platform::UITabBarController>();
  auto tabScreen = make_shared<UIViewController>();
  tabs->setViewControllers({make_shared<UIViewController>(), tabScreen}, false);
  tabs->setSelectedIndex(1);
  auto split = make_shared<platform::UISplitViewController>();
  auto detail = make_shared<UIViewController>();
  split->setViewControllers({make_shared<UIViewController>(), detail});
  auto emptySplit = make_shared<platform::UISplitViewController>();
  auto emptyNavigation = make_shared<platform::UINavigationController>();
  // The sheet is itself a navigation controller, so the expected answer is the sheet's top. This
  // shows the walk carries on into what was presented.
  auto presenter = make_shared<platform::UINavigationController>(make_shared<UIViewController>());
  auto sheet = make_shared<platform::UINavigationController>(make_shared<UIViewController>());
  auto sheetTop = sheet->topViewController();

  struct Case {
    const char* what;
    std::shared_ptr<UIViewController> root, expected;
    std::shared_ptr<UIViewController> presenter = nullptr, presented = nullptr;
  };
  const Case cases[] = {
      {"a plain controller", plain, plain},
      {"a navigation controller's top", navigation, second},
      {"a tab bar's selected controller", tabs, tabScreen},
      {"a split view's last controller", split, detail},
      {"an empty split view", emptySplit, emptySplit},
      {"an empty navigation controller", emptyNavigation, emptyNavigation},
      {"a presented controller wins over the navigation stack, then its own stack", presenter,
       sheetTop, presenter, sheet},
  };
  platform::testing::ConnectedScenes scenes;
  auto scene = scenes.add(true, State::foregroundActive);
  UIWindow* window = scenes.window(scene);
  window->makeKeyAndVisible();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One key window serves every case, and each case replaces its root.
    window->setRootViewController(c.root);
    if (c.presenter) {
      c.presenter->present(c.presented, false, nullptr);
      ASSERT_EQ(c.presenter->presentedViewController(), c.presented);
    }
    EXPECT_EQ(Controller::topViewController(), c.expected);
    // Dismissing without animation undoes the presentation before the next case takes the window.
    if (c.presenter) c.presenter->dismiss(false, nullptr);
  }
}

// A controller on its way out no longer counts: the walk stays with the navigation stack.
TEST(UIWrappers, TopViewControllerPassesOverOneBeingDismissed) {
  platform::testing::ConnectedScenes scenes;
  auto scene = scenes.add(true, State::foregroundActive);
  UIWindow* window = scenes.window(scene);
  window->makeKeyAndVisible();
  auto top = std::make_shared<UIViewController>();
  auto navigation = std::make_shared<platform::UINavigationController>(top);
  window->setRootViewController(navigation);
  auto sheet = std::make_shared<UIViewController>();
  top->present(sheet, false, nullptr);
  ASSERT_EQ(Controller::topViewController(), sheet);

  // An animated dismissal keeps the sheet in its being-dismissed state for a while. During that
  // time the walk must already skip it.
  top->dismiss(true, nullptr);
  ASSERT_TRUE(sheet->isBeingDismissed());
  EXPECT_EQ(Controller::topViewController(), top);
  // Pumps the main run loop for up to 5 s until the animation ends, then checks that the answer is
  // unchanged once the sheet is fully gone.
  platform::RunLoop::runMainUntil([&] { return !sheet->isBeingDismissed(); }, 5s);
  EXPECT_EQ(Controller::topViewController(), top);
}

}  // namespace
