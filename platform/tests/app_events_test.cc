// The application's broadcasts and badge, and the response to a tapped notification.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/testing/temp_home.h"
#include "platform/uikit/application.h"
#include "platform/usernotifications/notification_response.h"

namespace {

using namespace std::chrono_literals;
using platform::NotificationCenter;
using platform::OperationQueue;
using platform::UIApplication;

// Three observers cover three filters: a name on the main operation queue, a name plus one sender
// with no queue, and no name at all; a null queue runs the block on the posting thread.
TEST(NotificationCenter, ObserversGetTheirNamesOnTheirQueues) {
  NotificationCenter center;
  int sender = 0, other = 0;
  // seen needs no lock here because each block that touches it runs on the main thread: the sender
  // observer only ever gets posts made from the test body.
  std::vector<std::string> seen;  // main thread only
  std::atomic<int> anyName{0};
  std::atomic<bool> mainOnMain{true};
  center.addObserver("ping", nullptr, &OperationQueue::main(),
                     [&](const platform::Notification& n) {
                       // mainOnMain only moves from true to false, so a single call off the main
                       // thread fails the check at the end.
                       mainOnMain = mainOnMain && platform::isMainThread();
                       seen.push_back("main:" + n.name);
                     });
  // The token is kept so that this one observer can be removed before the post from another
  // thread.
  auto fromSender =
      center.addObserver("ping", &sender, nullptr, [&](const platform::Notification& n) {
        EXPECT_EQ(n.userInfo, (platform::Dictionary{{"k", 1}}));
        seen.push_back("sender:" + n.name);
      });
  // No name and no sender match every post on this center, so anyName counts all of them.
  center.addObserver(std::nullopt, nullptr, nullptr,
                     [&](const platform::Notification&) { ++anyName; });

  // Posted on the main thread: every matching block runs before post() returns.
  center.post("ping", &sender, {{"k", 1}});
  EXPECT_EQ(seen, (std::vector<std::string>{"main:ping", "sender:ping"}));
  // Only the main-queue observer and the catch-all match this post, so seen grows from 2 to 3 and
  // anyName from 1 to 2; "pong" then reaches only the catch-all, giving 3.
  center.post("ping", &other);  // not from the sender the second observer asked for
  center.post("pong");
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(anyName, 3);

  // Posted elsewhere: the main operation queue's block waits for the main queue.
  center.removeObserver(fromSender);
  // After join the post has returned, yet seen is still 3: the main-queue block was only queued,
  // while the catch-all with no queue already ran on the posting thread.
  std::thread([&] { center.post("ping"); }).join();
  EXPECT_EQ(seen.size(), 3u);
  // Pumping the main run loop lets the queued block run; the 5s limit turns a lost block into a
  // failure rather than a hang.
  EXPECT_TRUE(platform::RunLoop::runMainUntil([&] { return seen.size() == 4; }, 5s));
  EXPECT_TRUE(mainOnMain);
  EXPECT_EQ(anyName, 4);
}

TEST(UIApplication, BackgroundAndActivationArePostedOnceEach) {
  auto& app = UIApplication::shared();
  std::vector<std::string> seen;
  // Passing &app as the sender limits this observer to notifications the application object posts,
  // whatever their name.
  auto observer = NotificationCenter::defaultCenter().addObserver(
      std::nullopt, &app, &OperationQueue::main(),
      [&](const platform::Notification& n) { seen.push_back(n.name); });
  EXPECT_EQ(app.applicationState(), UIApplication::State::active);
  // A change to the state already held posts nothing, so the second enterBackground and this
  // becomeActive add no entries and exactly two names arrive.
  app.becomeActive();  // already active: nothing
  app.enterBackground();
  app.enterBackground();
  EXPECT_EQ(app.applicationState(), UIApplication::State::background);
  std::thread([&] { app.becomeActive(); }).join();  // from another thread: via the main queue
  EXPECT_TRUE(platform::RunLoop::runMainUntil([&] { return seen.size() == 2; }, 5s));
  EXPECT_EQ(seen, (std::vector<std::string>{platform::UIApplicationDidEnterBackgroundNotification,
                                            platform::UIApplicationDidBecomeActiveNotification}));
  EXPECT_EQ(app.applicationState(), UIApplication::State::active);
  // The observer is removed because the default center and the shared application outlive this
  // test, and the block captures the local seen by reference.
  NotificationCenter::defaultCenter().removeObserver(observer);
}

TEST(UIApplication, BadgeNumberIsKeptPerApp) {
  // TempHome gives the badge store a fresh home, so the badge reads 0 before anything is set.
  platform::testing::TempHome home;
  auto& app = UIApplication::shared();
  EXPECT_EQ(app.applicationIconBadgeNumber(), 0);
  EXPECT_TRUE(app.setApplicationIconBadgeNumber(7));
  EXPECT_EQ(app.applicationIconBadgeNumber(), 7);
  // A negative count is accepted (true is returned) but reads back as 0.
  EXPECT_TRUE(app.setApplicationIconBadgeNumber(-3));
  EXPECT_EQ(app.applicationIconBadgeNumber(), 0);
  app.setApplicationIconBadgeNumber(4);
  {
    // While otherHome is alive the badge is read from it, so the 4 set just above is not seen.
    platform::testing::TempHome otherHome;  // another simulator: its own badge
    EXPECT_EQ(app.applicationIconBadgeNumber(), 0);
  }
}

TEST(UNNotificationResponse, DescriptionNamesTheTapInOneLine) {
  // Both requests share this one content; only their triggers differ.
  auto content = std::make_shared<platform::UNMutableNotificationContent>();
  content->setTitle("Daily \"Sudoku\"");
  content->setBody("Ready");
  content->setBadge(1);
  content->setSound(platform::UNNotificationSound::soundNamed("chime.caf"));
  content->setUserInfo({{"vmr_id", "p1"}});
  platform::UNNotificationRequest remote("r1", content,
                                         std::make_shared<platform::UNPushNotificationTrigger>());
  // Built from the notification alone, the response carries the default action identifier, as the
  // next line checks.
  platform::UNNotificationResponse response(platform::UNNotification(remote, {1774605600}));
  EXPECT_EQ(response.actionIdentifier(), platform::UNNotificationDefaultActionIdentifier);
  // The expected text shows the format: each object nested in angle brackets, strings quoted with
  // inner quotes escaped, unset fields printed as "" or [], and a push trigger reporting repeats
  // NO.
  EXPECT_EQ(response.description(),
            "<UNNotificationResponse actionIdentifier: "
            "\"com.apple.UNNotificationDefaultActionIdentifier\", notification: <UNNotification "
            "date: 2026-03-27 10:00:00 +0000, request: <UNNotificationRequest identifier: \"r1\", "
            "content: <UNNotificationContent title: \"Daily \\\"Sudoku\\\"\", subtitle: \"\", "
            "body: \"Ready\", categoryIdentifier: \"\", threadIdentifier: \"\", badge: 1, sound: "
            "<UNNotificationSound named: \"chime.caf\">, interruptionLevel: active, userInfo: "
            "[\"vmr_id\": \"p1\"], attachments: []>, trigger: <UNPushNotificationTrigger repeats: "
            "NO>>>>");

  platform::UNNotificationRequest local(
      "l1", content,
      std::make_shared<platform::UNCalendarNotificationTrigger>(
          platform::DateComponents{.hour = 9, .minute = 30}, true));
  // Only the trigger part is checked here, by search, so the rest of the description can differ;
  // the full text is printed on failure.
  const std::string text =
      platform::UNNotificationResponse(platform::UNNotification(local, {0})).description();
  EXPECT_NE(text.find("trigger: <UNCalendarNotificationTrigger repeats: YES, dateComponents: "
                      "[hour 9 minute 30]>"),
            std::string::npos)
      << text;
}

}  // namespace
