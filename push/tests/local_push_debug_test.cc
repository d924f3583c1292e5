/*
 * Tests the local-push debug screen and the helpers that show it. A fixed clock and zone make the
 * row text predictable, and request() and calendar() build notification requests that carry the
 * kit's userInfo keys. The row-text test calls notificationString directly. The list test lets the
 * controller read the notification centre once, after its view loads, and fill its table.
 * topViewController is walked through navigation, tab and presentation chains, and showDebugger is
 * checked to present the screen over the top controller of the key window, with the drawn result
 * inspected pixel by pixel.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaPushKit/local_push_debug_view_controller.h"
#include "OrvantaPushKit/ov_push.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/time_zone.h"
#include "platform/testing/connected_scenes.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/text.h"
#include "platform/uikit/application.h"
#include "platform/uikit/container_view_controllers.h"
#include "platform/uikit/ui_scene.h"
#include "platform/uikit/view_drawing.h"
#include "platform/usernotifications/notification_center.h"
#include "platform/usernotifications/notification_trigger.h"

namespace {

using namespace std::chrono_literals;
using platform::DateComponents;
using platform::Dictionary;
using platform::UIViewController;
using pushkit::LocalPushDebugViewController;

// 2024-05-01 12:00:00 in Shanghai (no daylight saving there).
constexpr double kNow = 1714536000;

// A fixed clock and zone for a test.
class FixedClock {
 public:
  // Clock and zone are process-wide, so the destructor resets both to nullopt; if either stayed
  // set, every later test's date text would shift.
  FixedClock() {
    platform::Clock::setNow(kNow);
    platform::TimeZone::setCurrent("Asia/Shanghai");
  }
  ~FixedClock() {
    platform::Clock::setNow(std::nullopt);
    platform::TimeZone::setCurrent(std::nullopt);
  }
};

// userInfo always holds vmr_id and holds vmr_disturb_type only when a rule is given; with no rule
// the row prints nil as the disturb type.
platform::UNNotificationRequest request(
    std::string identifier, std::shared_ptr<const platform::UNNotificationTrigger> trigger,
    std::optional<platform::Value> rule, std::string body) {
  auto content = std::make_shared<platform::UNMutableNotificationContent>();
  content->setTitle("Title");
  content->setBody(std::move(body));
  Dictionary info{{"vmr_id", "push-1"}};
  if (rule) info.set("vmr_disturb_type", *rule);
  content->setUserInfo(std::move(info));
  return {std::move(identifier), std::move(content), std::move(trigger)};
}

std::shared_ptr<const platform::UNCalendarNotificationTrigger> calendar(DateComponents components,
                                                                        bool repeats) {
  return std::make_shared<platform::UNCalendarNotificationTrigger>(components, repeats);
}

// Row text is the trigger kind, then the repeat flag for calendar triggers, then the next fire
// time or the no-time marker, then the disturb type and the body. With the fixed now at 12:00, a
// daily 09:30 trigger next fires at 09:30 the following day, and a 3600 s interval fires at 13:00.
// A passed one-shot date, a 60 s interval created 120 s ago, a push trigger, no trigger and a year
// below the calendar's range all give the no-time text. The unsigned maximum rule prints in full.
TEST(LocalPushDebugViewController, RowTextForEachTriggerKind) {
  FixedClock clock;
  struct Case {
    const char* what;
    std::shared_ptr<const platform::UNNotificationTrigger> trigger;
    std::optional<platform::Value> rule;
    const char* expected;
  };
  const Case cases[] = {
      {"daily calendar", calendar({.hour = 9, .minute = 30, .second = 0}, true), platform::Value(0),
       "按日历 repeat：true2024-05-02 09:30:00 防打扰类型：0 - body"},
      {"one-shot calendar",
       calendar({.year = 2024, .month = 5, .day = 3, .hour = 20, .minute = 15, .second = 5}, false),
       platform::Value(1), "按日历 repeat：false2024-05-03 20:15:05 防打扰类型：1 - body"},
      {"passed one-shot calendar",
       calendar({.year = 2024, .month = 4, .day = 30, .hour = 8, .minute = 0, .second = 0}, false),
       platform::Value(2), "无时间 防打扰类型：2 - body"},
      {"time interval", platform::UNTimeIntervalNotificationTrigger::make(3600, false),
       platform::Value(0), "按时间2024-05-01 13:00:00 防打扰类型：0 - body"},
      {"passed time interval",
       platform::UNTimeIntervalNotificationTrigger::make(60, false, platform::Date{kNow - 120}),
       platform::Value(0), "无时间 防打扰类型：0 - body"},
      {"push trigger", std::make_shared<platform::UNPushNotificationTrigger>(), platform::Value(7),
       "无时间 防打扰类型：7 - body"},
      {"no trigger, no kit keys", nullptr, std::nullopt, "无时间 防打扰类型：nil - body"},
      {"rule as text", nullptr, platform::Value("2"), "无时间 防打扰类型：2 - body"},
      {"calendar year past the calendar's range",
       calendar({.year = std::numeric_limits<std::int32_t>::min(), .month = 1, .day = 1}, false),
       platform::Value(1), "无时间 防打扰类型：1 - body"},
      {"rule past the signed range", nullptr, platform::Value(18446744073709551615ULL),
       "无时间 防打扰类型：18446744073709551615 - body"},
  };
  // One formatter is made and passed by reference to the static notificationString for every case.
  const auto formatter = LocalPushDebugViewController::makeDateFormatter();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LocalPushDebugViewController::notificationString(
                  request("id", c.trigger, c.rule, "body"), *formatter),
              c.expected);
  }
}

// Request "a" has no trigger, so it is delivered rather than left pending. The controller lists
// only the pending requests, in the centre's order, so its rows are b then c. The read is
// asynchronous: right after view() the strings are still unset. A request added later is not
// picked up, and a new controller over an empty centre shows no cells.
TEST(LocalPushDebugViewController, ListReadOnceInTheCentresOrder) {
  platform::testing::TempHome home;
  FixedClock clock;
  auto& center = platform::UNUserNotificationCenter::current();
  center.add(request("b", calendar({.hour = 9, .minute = 30, .second = 0}, true), 0, "第二"));
  center.add(request("a", nullptr, std::nullopt, "host"));  // no trigger: delivered, not pending
  center.add(request("c", platform::UNTimeIntervalNotificationTrigger::make(3600, false), 2, "c"));

  auto screen = std::make_shared<LocalPushDebugViewController>();
  EXPECT_EQ(screen->reuseID, "LocalPushDebugCell");
  screen->view();
  const auto& table = screen->tableView();
  EXPECT_EQ(table->superview(), screen->view().get());
  EXPECT_EQ(table->frame(), screen->view()->bounds());
  EXPECT_EQ(table->backgroundColor(), platform::UIColor::white());
  // Unset (nullopt) is distinct from an empty list; until the read finishes the table reports 0
  // rows.
  EXPECT_FALSE(screen->notificationStrings().has_value());
  EXPECT_EQ(table->numberOfRows(0), 0);

  ASSERT_TRUE(platform::RunLoop::runMainUntil(
      [&] { return screen->notificationStrings().has_value(); }, 5s));
  const std::vector<std::string> expected{
      "按日历 repeat：true2024-05-02 09:30:00 防打扰类型：0 - 第二",
      "按时间2024-05-01 13:00:00 防打扰类型：2 - c"};
  EXPECT_EQ(*screen->notificationStrings(), expected);

  // Layout runs first so rows and cells can be queried. Each row is 150 points tall, and its label
  // has no line limit and shrinks text to fit the width.
  table->layoutIfNeeded();
  ASSERT_EQ(table->numberOfRows(0), 2);
  EXPECT_EQ(table->rectForRow({0, 1}).height(), 150);
  const auto cell = table->cellForRow({0, 1});
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->reuseIdentifier(), "LocalPushDebugCell");
  EXPECT_EQ(cell->textLabel()->text(), expected[1]);
  EXPECT_EQ(cell->textLabel()->numberOfLines(), 0);
  EXPECT_TRUE(cell->textLabel()->adjustsFontSizeToFitWidth());

  // Not refreshed while shown.
  center.add(request("d", platform::UNTimeIntervalNotificationTrigger::make(60, false), 0, "d"));
  // The main loop runs for 50 ms with a condition that never holds, giving any refresh time to
  // happen; the list must still have 2 entries.
  platform::RunLoop::runMainUntil([] { return false; }, 50ms);
  EXPECT_EQ(screen->notificationStrings()->size(), 2u);

  // An empty centre: no rows.
  center.removeAllPendingNotificationRequests();
  auto empty = std::make_shared<LocalPushDebugViewController>();
  empty->view();
  ASSERT_TRUE(platform::RunLoop::runMainUntil(
      [&] { return empty->notificationStrings().has_value(); }, 5s));
  empty->tableView()->layoutIfNeeded();
  EXPECT_TRUE(empty->tableView()->visibleCells().empty());
}

// The threadsafe style runs the statement in a freshly started child process instead of a fork of
// the current one. Building from an archive must end that process with the stated message.
TEST(LocalPushDebugViewControllerDeathTest, ArchiveConstructionEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(LocalPushDebugViewController(platform::NSCoder{}),
               "init\\(coder:\\) has not been implemented");
}

// topViewController goes from a navigation controller to its last controller, from a tab bar
// controller to its selected tab, and from a presenter to what it presents, and keeps walking.
// Empty navigation or tab controllers and split view controllers stop at themselves. Presentations
// need a window, so each case gets a fresh window. They are dismissed in reverse order, which
// leaves the shared controllers unpresented for later cases.
TEST(TopViewController, WalksNavigationTabsAndPresentations) {
  using std::make_shared;
  struct Case {
    const char* what;
    std::shared_ptr<UIViewController> root;
    std::shared_ptr<UIViewController> expected;
    // Presentations made once the root is in a window: presenter, presented.
    std::vector<std::pair<std::shared_ptr<UIViewController>, std::shared_ptr<UIViewController>>>
        presentations = {};
  };
  auto plain = make_shared<UIViewController>();
  auto first = make_shared<UIViewController>(), second = make_shared<UIViewController>();
  auto navigation = make_shared<platform::UINavigationController>(first);
  navigation->pushViewController(second, false);
  auto tabs = make_shared<platform::UITabBarController>();
  auto tabFirst = make_shared<UIViewController>(), tabSecond = make_shared<UIViewController>();
  auto tabNavigation = make_shared<platform::UINavigationController>(tabFirst);
  tabNavigation->pushViewController(tabSecond, false);
  // Tab index 1 is tabNavigation, so the walk goes tabs, then tabNavigation, then tabSecond.
  tabs->setViewControllers({make_shared<UIViewController>(), tabNavigation}, false);
  tabs->setSelectedIndex(1);
  auto tabsPresenting = make_shared<platform::UITabBarController>();
  auto deep = make_shared<UIViewController>();
  // deep is the sole controller in the sole tab; its case presents deepSheet from deep, so the
  // walk reaches deep through the tab and the navigation controller and then follows the
  // presentation.
  tabsPresenting->setViewControllers({make_shared<platform::UINavigationController>(deep)}, false);
  auto emptyNavigation = make_shared<platform::UINavigationController>();
  auto emptyTabs = make_shared<platform::UITabBarController>();
  auto split = make_shared<platform::UISplitViewController>();
  split->setViewControllers({make_shared<UIViewController>(), make_shared<UIViewController>()});
  auto chainRoot = make_shared<UIViewController>();
  auto modal = make_shared<UIViewController>(), overModal = make_shared<UIViewController>();
  auto emptyPresenting = make_shared<platform::UINavigationController>();
  auto sheet = make_shared<UIViewController>(), deepSheet = make_shared<UIViewController>();

  const Case cases[] = {
      {"a plain controller", plain, plain},
      {"a navigation controller's last controller", navigation, second},
      {"tab bar, selected navigation, second screen", tabs, tabSecond},
      {"that screen presents another", tabsPresenting, deepSheet, {{deep, deepSheet}}},
      {"an empty navigation controller", emptyNavigation, emptyNavigation},
      {"an empty navigation controller that presents",
       emptyPresenting,
       sheet,
       {{emptyPresenting, sheet}}},
      {"a tab bar controller without tabs", emptyTabs, emptyTabs},
      {"a split view controller is a plain controller here", split, split},
      {"a chain of presentations", chainRoot, overModal, {{chainRoot, modal}, {modal, overModal}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::UIWindow window(platform::CGRect(0, 0, 393, 852));
    window.setRootViewController(c.root);
    for (const auto& [presenter, presented] : c.presentations) {
      presenter->present(presented, false, nullptr);
      ASSERT_EQ(presenter->presentedViewController(), presented);
    }
    EXPECT_EQ(pushkit::topViewController(c.root), c.expected);
    for (auto it = c.presentations.rbegin(); it != c.presentations.rend(); ++it) {
      it->first->dismiss(false, nullptr);
    }
  }
}

// Dark pixels (text) inside a rectangle given in points, at 3 pixels per point.
int darkPixels(const platform::ui::RenderedImage& image, const platform::CGRect& rect) {
  int dark = 0;
  for (int y = static_cast<int>(rect.minY() * 3); y < rect.maxY() * 3; ++y) {
    for (int x = static_cast<int>(rect.minX() * 3); x < rect.maxX() * 3; ++x) {
      const auto p = image.pixel(x, y);
      if (p.alpha > 200 && p.red < 100 && p.green < 100 && p.blue < 100) ++dark;
    }
  }
  return dark;
}

// keyWindow needs a foreground-active scene. While the scene is only foreground-inactive,
// showDebugger presents nothing. After activation, the screen is presented over root and becomes
// the top controller. Once its list is read, the window holds exactly one text node, the single
// row.
TEST(ShowDebugger, PresentsOverTheTopControllerOfTheKeyWindow) {
  platform::testing::TempHome home;
  FixedClock clock;
  platform::UNUserNotificationCenter::current().add(
      request("daily", calendar({.hour = 9, .minute = 30, .second = 0}, true), 0, "每日挑战"));

  platform::testing::ConnectedScenes scenes;
  auto scene = scenes.add(true, platform::UIScene::ActivationState::foregroundInactive);
  platform::UIWindow* window = scenes.window(scene);
  auto home_screen = std::make_shared<UIViewController>();
  home_screen->view()->setBackgroundColor(platform::UIColor(0, 0.5, 0, 1));
  auto root = std::make_shared<platform::UINavigationController>(home_screen);
  window->setRootViewController(root);
  window->makeKeyAndVisible();

  auto& push = pushkit::OVPush::shared();
  EXPECT_EQ(pushkit::keyWindow(), nullptr);
  push.showDebugger();  // no foreground-active scene: nothing
  EXPECT_EQ(root->presentedViewController(), nullptr);

  scene->setActivationState(platform::UIScene::ActivationState::foregroundActive);
  EXPECT_EQ(pushkit::keyWindow(), window);
  push.showDebugger();
  auto screen =
      std::dynamic_pointer_cast<LocalPushDebugViewController>(root->presentedViewController());
  ASSERT_TRUE(screen);
  EXPECT_EQ(pushkit::topViewController(root), screen);
  ASSERT_TRUE(platform::RunLoop::runMainUntil(
      [&] { return screen->notificationStrings().has_value(); }, 5s));

  // The rendered screen: the dimmed presenter above the sheet, the row's text below its top.
  const auto tree = platform::viewHierarchyLayout(*window);
  const auto texts = tree.root.findAll("Text");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->text()->string,
            "按日历 repeat：true2024-05-02 09:30:00 防打扰类型：0 - 每日挑战");
  EXPECT_EQ(platform::ui::measureText(*texts[0]->text()).unknownGlyphs, 0);
  auto image = platform::drawViewHierarchy(*window);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 393 * 3);
  // Pixel (30,30) is point (10,10), where the presenter shows through the dim: its half-green
  // background reads with red 0 and green between 50 and 100.
  const auto dimmed = image->pixel(30, 30);
  EXPECT_EQ(dimmed.red, 0);
  EXPECT_GT(dimmed.green, 50);
  EXPECT_LT(dimmed.green, 100);
  // Pixel y 300 is point 100, inside the white sheet. The first row spans points 64 to 214. The
  // second rectangle starts one point after that and finds no text, because there is only one row.
  EXPECT_EQ(image->pixel(30, 300), (platform::ui::Pixel{255, 255, 255, 255}));  // the sheet
  EXPECT_GT(darkPixels(*image, platform::CGRect(16, 64, 361, 150)), 1000);      // the first row
  EXPECT_EQ(darkPixels(*image, platform::CGRect(16, 64 + 151, 361, 150)), 0);   // no second row

  screen->dismiss(false, nullptr);
}

}  // namespace
