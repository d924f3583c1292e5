/*
 * Exercises the UIKit-style layer. It covers trait and scene activation state read from the
 * current device profile, colour alpha, and UUID text and uniqueness. It also covers window and
 * scene bookkeeping on the shared application, key-window search, view trees and coordinate
 * conversion, controller loading, presentation and containers, and table layout with cell reuse.
 * Tests that change process-wide state put it back before they end: the device profile, the
 * application's connected scenes and the log capture hook. Presentation and dismissal finish on
 * the main queue, so those tests drive it with RunLoop::runMainUntil under a timeout.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/uuid.h"
#include "platform/oslog/os_log.h"
#include "platform/testing/connected_scenes.h"
#include "platform/uikit/application.h"
#include "platform/uikit/color.h"
#include "platform/uikit/container_view_controllers.h"
#include "platform/uikit/trait_collection.h"
#include "platform/uikit/ui_scene.h"
#include "platform/uikit/ui_screen.h"
#include "platform/uikit/ui_table_view.h"
#include "platform/uikit/ui_view_controller.h"
#include "platform/uikit/ui_window.h"

namespace {

using platform::UIUserInterfaceStyle;

TEST(UITraitCollection, StyleFromTheDeviceProfile) {
  // Matching is case-sensitive: "Dark" is not "dark" and gives unspecified.
  const std::pair<const char*, UIUserInterfaceStyle> cases[] = {
      {"light", UIUserInterfaceStyle::light},
      {"dark", UIUserInterfaceStyle::dark},
      {"Dark", UIUserInterfaceStyle::unspecified},
  };
  for (const auto& [style, expected] : cases) {
    SCOPED_TRACE(style);
    platform::DeviceProfile profile;
    profile.interfaceStyle = style;
    platform::DeviceProfile::setCurrent(profile);
    EXPECT_EQ(platform::UITraitCollection::current().userInterfaceStyle, expected);
  }
  // A default profile with no style set reads as light.
  platform::DeviceProfile::setCurrent(platform::DeviceProfile{});
  EXPECT_EQ(platform::UITraitCollection::current().userInterfaceStyle, UIUserInterfaceStyle::light);
  platform::DeviceProfile::setCurrent(std::nullopt);
}

TEST(UIColor, AlphaReplacementKeepsTheOtherComponents) {
  platform::UIColor color(0.1, 0.2, 0.3, 1.0);
  EXPECT_EQ(color.withAlphaComponent(0.9), platform::UIColor(0.1, 0.2, 0.3, 0.9));
}

TEST(UUID, RandomVersionFourInCanonicalText) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    platform::UUID id;
    const std::string text = id.uuidString();
    // The canonical 36-character form: the version digit 4 at index 14, the variant at index 19
    // one of 8, 9, A or B, and only upper-case hex and hyphens.
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text[8], '-');
    EXPECT_EQ(text[14], '4');
    EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos);
    EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF-"), std::string::npos);
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 64u);
}

// A window in a fresh window scene with `root` as its root view controller.
struct Screen {
  // Declared before the window so it is built first, since the window is made from it, and
  // destroyed after it.
  std::shared_ptr<platform::UIWindowScene> scene = std::make_shared<platform::UIWindowScene>();
  std::unique_ptr<platform::UIWindow> window = std::make_unique<platform::UIWindow>(*scene);

  explicit Screen(std::shared_ptr<platform::UIViewController> root) {
    window->setRootViewController(std::move(root));
    window->makeKeyAndVisible();
  }
};

TEST(UIScene, ActivationStateFromTheSimulator) {
  using State = platform::UIScene::ActivationState;
  // An absent key and an unknown value such as "sleeping" both fall back to foregroundActive.
  const std::pair<const char*, State> cases[] = {
      {"", State::foregroundActive},         {"foregroundInactive", State::foregroundInactive},
      {"background", State::background},     {"unattached", State::unattached},
      {"sleeping", State::foregroundActive},
  };
  platform::UIWindowScene scene;
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    platform::DeviceProfile profile;
    if (*text) profile.raw.set("sceneActivationState", text);
    platform::DeviceProfile::setCurrent(profile);
    EXPECT_EQ(scene.activationState(), expected);
  }
  // A state set on the scene itself wins over the profile.
  scene.setActivationState(State::background);
  EXPECT_EQ(scene.activationState(), State::background);
  platform::DeviceProfile::setCurrent(std::nullopt);
}

TEST(UIWindow, OneKeyWindowAndSceneMembership) {
  auto& app = platform::UIApplication::shared();
  auto first = std::make_shared<platform::UIWindowScene>();
  auto second = std::make_shared<platform::UIWindowScene>();
  app.connectScene(first);
  app.connectScene(second);
  // Connecting an already connected scene adds no second entry and keeps the original order.
  app.connectScene(first);
  EXPECT_EQ(app.connectedScenes(),
            (std::vector<std::shared_ptr<platform::UIScene>>{first, second}));
  {
    // Windows join their scene's list in creation order, start hidden and fill the main screen.
    platform::UIWindow a(*first), b(*first);
    EXPECT_EQ(first->windows(), (std::vector<platform::UIWindow*>{&a, &b}));
    EXPECT_TRUE(a.isHidden());
    EXPECT_EQ(a.frame(), platform::UIScreen::main().bounds());
    a.makeKeyAndVisible();
    // Making b key takes key status from a, so only one window is key.
    b.makeKey();
    EXPECT_FALSE(a.isKeyWindow());
    EXPECT_TRUE(b.isKeyWindow());
    b.setWindowScene(second.get());
    EXPECT_EQ(first->windows(), (std::vector<platform::UIWindow*>{&a}));
    EXPECT_EQ(second->windows(), (std::vector<platform::UIWindow*>{&b}));
  }
  // Destroying the windows at the end of the block removed them from their scenes.
  EXPECT_TRUE(first->windows().empty());
  EXPECT_TRUE(second->windows().empty());
  // Disconnecting both leaves the shared application with no scenes for later tests.
  app.disconnectScene(*first);
  app.disconnectScene(*second);
  EXPECT_TRUE(app.connectedScenes().empty());
}

TEST(KeyWindow, FirstForegroundActiveWindowSceneOnly) {
  using State = platform::UIScene::ActivationState;
  struct SceneSpec {
    bool windowScene;
    State state;
    int windows;
  };
  struct Case {
    const char* what;
    std::vector<SceneSpec> scenes;
    std::optional<std::pair<int, int>> key;       // scene, window made key
    std::optional<std::pair<int, int>> expected;  // scene, window returned
  };
  // The cases show that the search looks only at the first scene that is a window scene and
  // foreground active. Other states and non-window scenes are passed over, and a key window in a
  // later active scene is not found.
  const Case cases[] = {
      {"no scenes", {}, std::nullopt, std::nullopt},
      {"the active scene's key window", {{true, State::foregroundActive, 2}}, {{0, 1}}, {{0, 1}}},
      {"no window is key", {{true, State::foregroundActive, 2}}, std::nullopt, std::nullopt},
      {"the key window of an inactive scene",
       {{true, State::foregroundInactive, 1}},
       {{0, 0}},
       std::nullopt},
      {"the key window of a background scene",
       {{true, State::background, 1}},
       {{0, 0}},
       std::nullopt},
      {"a background scene is passed over",
       {{true, State::background, 1}, {true, State::foregroundActive, 1}},
       {{1, 0}},
       {{1, 0}}},
      {"an inactive scene is passed over",
       {{true, State::foregroundInactive, 1}, {true, State::foregroundActive, 1}},
       {{1, 0}},
       {{1, 0}}},
      {"an active scene that shows no windows is passed over",
       {{false, State::foregroundActive, 0}, {true, State::foregroundActive, 1}},
       {{1, 0}},
       {{1, 0}}},
      {"only the first active window scene is searched",
       {{true, State::foregroundActive, 1}, {true, State::foregroundActive, 1}},
       {{1, 0}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh set of connected scenes for each case, so no case sees another's windows.
    platform::testing::ConnectedScenes scenes;
    std::vector<std::vector<platform::UIWindow*>> windows;
    for (const auto& spec : c.scenes) {
      auto scene = scenes.add(spec.windowScene, spec.state);
      windows.emplace_back();
      for (int i = 0; i < spec.windows; ++i) windows.back().push_back(scenes.window(scene));
    }
    // Both key and expected index by scene, then by window within that scene.
    if (c.key) windows[c.key->first][c.key->second]->makeKey();
    EXPECT_EQ(platform::keyWindow(),
              c.expected ? windows[c.expected->first][c.expected->second] : nullptr);
  }
}

TEST(UIView, HierarchyWindowAndCoordinates) {
  platform::UIWindow window(platform::CGRect(0, 0, 300, 600));
  auto outer = std::make_shared<platform::UIView>(platform::CGRect(10, 20, 200, 200));
  auto inner = std::make_shared<platform::UIView>(platform::CGRect(5, 6, 50, 50));
  auto other = std::make_shared<platform::UIView>();
  outer->addSubview(inner);
  outer->addSubview(other);
  EXPECT_EQ(inner->window(), nullptr);
  window.addSubview(outer);
  EXPECT_EQ(inner->window(), &window);
  // Converting to nullptr gives window coordinates by adding each ancestor's origin: (5, 6) + (10,
  // 20) = (15, 26).
  EXPECT_EQ(inner->convert(inner->bounds(), nullptr), platform::CGRect(15, 26, 50, 50));
  EXPECT_EQ(inner->convert(inner->bounds(), outer.get()), platform::CGRect(5, 6, 50, 50));

  inner->addSubview(outer);  // an ancestor: refused
  EXPECT_TRUE(inner->subviews().empty());
  outer->addSubview(inner);  // already there: moves to the top
  // Re-adding put inner after other; the end of the list is the topmost subview.
  EXPECT_EQ(outer->subviews(), (std::vector<std::shared_ptr<platform::UIView>>{other, inner}));
  other->addSubview(inner);  // taken from its old superview
  EXPECT_EQ(outer->subviews().size(), 1u);
  EXPECT_EQ(inner->superview(), other.get());
  outer->removeFromSuperview();
  // Detaching outer from the window clears window() for the views below it too.
  EXPECT_EQ(inner->window(), nullptr);
}

// Records its view loading; the view it loads is 100 × 100 points.
class RecordingController : public platform::UIViewController {
 public:
  int loads = 0;
  // Calls the base first, then checks the view already counts as loaded while viewDidLoad runs.
  void viewDidLoad() override {
    UIViewController::viewDidLoad();
    ++loads;
    EXPECT_TRUE(isViewLoaded());
  }
};

TEST(UIViewController, ViewLoadsOnceOnFirstUse) {
  auto controller = std::make_shared<RecordingController>();
  EXPECT_FALSE(controller->isViewLoaded());
  EXPECT_EQ(controller->viewIfLoaded(), nullptr);
  // view() loads on first use; a second call returns the same view, and viewDidLoad has run only
  // once.
  const auto& view = controller->view();
  EXPECT_EQ(view->bounds(), platform::UIScreen::main().bounds());
  EXPECT_EQ(controller->view(), view);
  EXPECT_EQ(controller->loads, 1);
}

TEST(UIViewController, PresentationFromAChildAndDismissal) {
  using namespace std::chrono_literals;
  auto top = std::make_shared<platform::UIViewController>();
  auto navigation = std::make_shared<platform::UINavigationController>(top);
  Screen screen(navigation);
  auto sheet = std::make_shared<RecordingController>();
  bool presented = false;
  // Presented from top, a child of the navigation controller; the sheet's view loads at once, but
  // the completion waits for the main queue.
  top->present(sheet, true, [&] { presented = true; });
  EXPECT_EQ(sheet->loads, 1);
  EXPECT_FALSE(presented);  // on the main queue, later
  // Runs the main queue until the completion fires or five seconds pass.
  EXPECT_TRUE(platform::RunLoop::runMainUntil([&] { return presented; }, 5s));
  // The outermost ancestor presents; its children see the presented controller too.
  EXPECT_EQ(navigation->presentedViewController(), sheet);
  EXPECT_EQ(top->presentedViewController(), sheet);
  EXPECT_EQ(sheet->presentingViewController(), navigation.get());
  EXPECT_EQ(sheet->view()->window(), screen.window.get());
  // A page sheet below the status bar, with rounded corners.
  const platform::CGRect frame = sheet->view()->convert(sheet->view()->bounds(), nullptr);
  // The sheet starts 64 points down and reaches the window's bottom.
  EXPECT_EQ(frame.minY(), 64);
  EXPECT_EQ(frame.maxY(), screen.window->bounds().height());

  // Already presenting: a second presentation is refused, and the log says why.
  std::vector<std::string> logged;
  // Installed only around the refused call, so logged holds just that message.
  platform::OSLog::setCaptureHook(
      [&](const platform::OSLogEntry& e) { logged.push_back(e.message); });
  auto another = std::make_shared<platform::UIViewController>();
  bool second = false;
  navigation->present(another, false, [&] { second = true; });
  platform::OSLog::setCaptureHook(nullptr);
  EXPECT_EQ(navigation->presentedViewController(), sheet);
  ASSERT_EQ(logged.size(), 1u);
  // The message names the types of all three controllers, the sheet's with its anonymous-namespace
  // prefix.
  EXPECT_EQ(logged[0],
            "Attempt to present <platform::UIViewController> on <platform::UINavigationController> "
            "which is already presenting <(anonymous namespace)::RecordingController>");

  // An animated dismissal: being dismissed until the main queue turns.
  bool dismissed = false;
  sheet->dismiss(true, [&] { dismissed = true; });
  // Until the main queue runs, the sheet is still presented and marked as being dismissed.
  EXPECT_TRUE(sheet->isBeingDismissed());
  EXPECT_EQ(navigation->presentedViewController(), sheet);
  EXPECT_TRUE(platform::RunLoop::runMainUntil([&] { return dismissed; }, 5s));
  EXPECT_FALSE(sheet->isBeingDismissed());
  EXPECT_EQ(navigation->presentedViewController(), nullptr);
  EXPECT_EQ(sheet->presentingViewController(), nullptr);
  EXPECT_EQ(sheet->view()->window(), nullptr);
  // The refused presentation never runs its completion.
  EXPECT_FALSE(second);

  // Not in a window: refused.
  auto loose = std::make_shared<platform::UIViewController>();
  loose->present(another, false, nullptr);
  EXPECT_EQ(loose->presentedViewController(), nullptr);
}

TEST(UIViewController, ContainersShowOneChild) {
  auto a = std::make_shared<platform::UIViewController>();
  auto b = std::make_shared<platform::UIViewController>();
  auto c = std::make_shared<platform::UIViewController>();

  auto navigation = std::make_shared<platform::UINavigationController>(a);
  navigation->pushViewController(b, false);
  EXPECT_EQ(navigation->topViewController(), b);
  EXPECT_EQ(b->parent(), navigation.get());
  // Only the top controller's view is shown in the navigation view.
  EXPECT_EQ(navigation->view()->subviews(),
            (std::vector<std::shared_ptr<platform::UIView>>{b->view()}));
  EXPECT_EQ(navigation->popViewController(false), b);
  // Popping never removes the root; it returns nullptr instead.
  EXPECT_EQ(navigation->popViewController(false), nullptr);  // the root stays
  EXPECT_EQ(navigation->view()->subviews(),
            (std::vector<std::shared_ptr<platform::UIView>>{a->view()}));

  auto tabs = std::make_shared<platform::UITabBarController>();
  EXPECT_EQ(tabs->selectedViewController(), nullptr);
  tabs->setViewControllers({b, c}, false);
  // Setting the controllers selects the first.
  EXPECT_EQ(tabs->selectedViewController(), b);
  tabs->setSelectedViewController(c);
  EXPECT_EQ(tabs->selectedIndex(), 1u);
  // An index past the end is ignored and the selection stays on c.
  tabs->setSelectedIndex(7);
  EXPECT_EQ(tabs->selectedViewController(), c);
  EXPECT_EQ(tabs->view()->subviews(), (std::vector<std::shared_ptr<platform::UIView>>{c->view()}));
  // Replacing the list resets the selection to 0 and detaches controllers no longer in it.
  tabs->setViewControllers({a}, false);
  EXPECT_EQ(tabs->selectedIndex(), 0u);
  EXPECT_EQ(b->parent(), nullptr);
}

// Rows of given heights; each cell's label shows "section.row".
class Rows : public platform::UITableViewDataSource, public platform::UITableViewDelegate {
 public:
  // Heights per section, then per row; the section and row counts come from these sizes.
  std::vector<std::vector<double>> heights;
  int made = 0;

  int numberOfSections(platform::UITableView&) override { return static_cast<int>(heights.size()); }
  int numberOfRowsInSection(platform::UITableView&, int section) override {
    return static_cast<int>(heights[section].size());
  }
  std::shared_ptr<platform::UITableViewCell> cellForRowAt(
      platform::UITableView& table, const platform::IndexPath& path) override {
    // Gives either a reused cell or a new one of the class registered for "row"; a reused cell
    // must come back with its text cleared.
    auto cell = table.dequeueReusableCell("row", path);
    EXPECT_FALSE(cell->textLabel()->text().has_value());  // cleared for reuse
    cell->textLabel()->setText(std::to_string(path.section) + "." + std::to_string(path.row));
    return cell;
  }
  double heightForRowAt(platform::UITableView&, const platform::IndexPath& path) override {
    return heights[path.section][path.row];
  }
};

// A cell that counts how many were made.
class CountedCell : public platform::UITableViewCell {
 public:
  // One counter for the whole program that is never reset, so the table test's counts assume no
  // other test makes these cells.
  static inline int made = 0;
  CountedCell(platform::UITableViewCellStyle style, std::optional<std::string> id)
      : UITableViewCell(style, std::move(id)) {
    ++made;
  }
};

TEST(UITableView, ShowsTheRowsInsideItsBoundsAndReusesCells) {
  auto rows = std::make_shared<Rows>();
  // Rows start at 0, 150, 300, 450 and 450, the zero-height row adding nothing; 400 points show
  // the first three, and the content is 600 tall.
  rows->heights = {{150, 150}, {150, 0, 150}};
  platform::UITableView table(platform::CGRect(0, 0, 320, 400));
  table.registerClass<CountedCell>("row");
  table.setDataSource(rows);
  table.setDelegate(rows);
  table.layoutIfNeeded();

  using platform::IndexPath;
  EXPECT_EQ(table.indexPathsForVisibleRows(),
            (std::vector<IndexPath>{{0, 0}, {0, 1}, {1, 0}}));  // the third row starts at 300
  EXPECT_EQ(table.rectForRow({1, 2}), platform::CGRect(0, 450, 320, 150));
  EXPECT_EQ(table.contentSize(), (platform::CGSize{320, 600}));
  EXPECT_EQ(table.cellForRow({1, 0})->textLabel()->text(), "1.0");
  EXPECT_EQ(table.cellForRow({0, 1})->frame(), platform::CGRect(0, 150, 320, 150));
  EXPECT_EQ(table.cellForRow({0, 1})->superview(), &table);
  // Three visible rows, three cells made.
  EXPECT_EQ(CountedCell::made, 3);

  rows->heights = {{100}};
  table.reloadData();
  // reloadData drops the visible cells at once; new ones appear only at the next layout.
  EXPECT_TRUE(table.visibleCells().empty());
  table.layoutIfNeeded();
  EXPECT_EQ(table.indexPathsForVisibleRows(), (std::vector<IndexPath>{{0, 0}}));
  EXPECT_EQ(table.cellForRow({0, 0})->textLabel()->text(), "0.0");
  EXPECT_EQ(CountedCell::made, 3);  // taken from the reuse pool
  // A section past the end reports zero rows.
  EXPECT_EQ(table.numberOfRows(1), 0);

  rows.reset();  // held weakly: the table shows nothing now
  table.reloadData();
  table.layoutIfNeeded();
  EXPECT_TRUE(table.visibleCells().empty());
}

TEST(UITableViewCell, LabelInsetByTheMarginsAndAHairlineSeparator) {
  platform::UITableViewCell cell(platform::UITableViewCellStyle::default_, "id");
  cell.setFrame(platform::CGRect(0, 0, 393, 150));
  cell.textLabel()->setText("text");
  cell.layoutIfNeeded();
  // The label is inset 16 points on each side: 393 − 2 × 16 = 361 wide, full height.
  EXPECT_EQ(cell.textLabel()->frame(), platform::CGRect(16, 0, 361, 150));
  EXPECT_EQ(cell.textLabel()->superview(), cell.contentView().get());
  const auto& separator = cell.subviews().back();
  // The separator is the last subview: a 1/3-point line at the bottom, from the 16-point inset to
  // the right edge, 393 − 16 = 377 wide.
  EXPECT_EQ(separator->frame(), platform::CGRect(16, 150 - 1.0 / 3, 377, 1.0 / 3));
}

TEST(UITableView, UnregisteredIdentifierEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the platform's queue threads run
  platform::UITableView table;
  // Dequeuing an identifier that was never registered ends the program with this message.
  EXPECT_DEATH(table.dequeueReusableCell("nobody", {0, 0}),
               "unable to dequeue a cell with identifier nobody");
}

// Identifiers come from per-thread pages of the kernel's random bytes: threads, a forked child
// and the pages' renewal must never repeat one.
TEST(UUID, NoRepeatsAcrossThreadsForksAndRenewal) {
  std::unordered_set<std::string> seen;
  // At 16 bytes per identifier, 70000 identifiers use 1,120,000 bytes, past the 1,048,576 of 1
  // MiB.
  for (int i = 0; i < 70000; ++i) seen.insert(platform::UUID().uuidString());  // past 1 MiB
  EXPECT_EQ(seen.size(), 70000u);

  std::vector<std::string> fromThreads[2];
  for (auto& list : fromThreads) {
    // Each thread is joined before the next starts; every identifier it makes must be new to all
    // earlier ones.
    std::thread([&list] {
      for (int i = 0; i < 1000; ++i) list.push_back(platform::UUID().uuidString());
    }).join();
  }
  for (const auto& list : fromThreads) {
    for (const auto& text : list) EXPECT_TRUE(seen.insert(text).second) << text;
  }

  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child sends one identifier's 36 characters through the pipe and leaves with _exit,
  // skipping gtest's teardown and static destructors in the copied process.
  if (child == 0) {
    const std::string text = platform::UUID().uuidString();
    [[maybe_unused]] const ssize_t written = ::write(channel[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string fromChild(36, ' ');
  ASSERT_EQ(::read(channel[0], fromChild.data(), fromChild.size()), 36);
  ::close(channel[0]);
  ::waitpid(child, nullptr, 0);
  // The child's identifier must differ from the parent's next one and from every one seen before
  // the fork.
  EXPECT_NE(fromChild, platform::UUID().uuidString());
  EXPECT_EQ(seen.count(fromChild), 0u);
}

}  // namespace
