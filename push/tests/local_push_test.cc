// Scheduling local notifications through the facade: requests, triggers, do-not-disturb rules,
// pruning and removal, against the simulator's notification centre under fixed clocks.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "OrvantaPushKit/local_push_model.h"
#include "OrvantaPushKit/ov_push.h"
#include "OrvantaPushKit/push_content_extensions.h"
#include "platform/foundation/calendar.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/time_zone.h"
#include "platform/testing/sibling_process.h"
#include "platform/usernotifications/notification_center.h"
#include "push_test_support.h"

namespace {

using namespace pushtest;
using platform::Clock;
using platform::DateComponents;
using platform::UNNotificationRequest;
using platform::UNUserNotificationCenter;
using pushkit::LocalPushConentModel;
using pushkit::LocalPushModel;
using pushkit::OVPush;

// Parses an ISO instant and truncates it to whole seconds since 1970; the parse result is
// dereferenced unchecked, so each string passed in must parse. Callers multiply by 1000 wherever a
// definition wants milliseconds.
std::int64_t seconds(const char* iso) { return static_cast<std::int64_t>(*Clock::parse(iso)); }

// Each test gets a bundle with two images in it and one image outside it, a fixed zone and clock,
// and a collector of the centre's removal calls. TearDown puts the process-wide clock, zone and
// observer back.
class LocalPushTest : public PushKitTest {
 protected:
  void SetUp() override {
    PushKitTest::SetUp();
    const auto bundle = platform::Bundle::main().bundlePath();
    // "icon.png" and "assets/art.png" are what the names "icon" and "art" resolve to; "secret.png"
    // in home is the target of the "../secret" case, which must not be attached.
    std::filesystem::create_directories(bundle / "assets");
    std::ofstream(bundle / "icon.png") << "png";
    std::ofstream(bundle / "assets" / "art.png") << "png";
    std::ofstream(home_.path() / "secret.png") << "png";
    // Friday is why weekly triggers below expect weekday 6.
    setClock("UTC", "2026-03-27T10:00:00Z");  // a Friday
  }
  void TearDown() override {
    // The observer captures this, so it is cleared before the fixture is destroyed; a removal
    // callback arriving later would otherwise write into a dead vector.
    UNUserNotificationCenter::current().setPendingRemovalObserver(nullptr);
    Clock::setNow(std::nullopt);
    platform::TimeZone::setCurrent(std::nullopt);
    PushKitTest::TearDown();
  }

  // Both settings are global to the process, so every test that calls this relies on TearDown to
  // undo them.
  static void setClock(const char* zone, const char* now) {
    platform::TimeZone::setCurrent(zone);
    Clock::setNow(*Clock::parse(now));
  }

  // A definition with one variant "c".
  static LocalPushModel definition(const std::string& id, std::int64_t alarmTime, bool isRepeat,
                                   std::int64_t repeatInterval, std::int64_t disturbType) {
    LocalPushModel model;
    model.setId(id);
    model.setAlarmTime(alarmTime);
    model.setIsRepeat(isRepeat);
    model.setRepeatInterval(repeatInterval);
    model.setDisturbType(disturbType);
    auto variant = std::make_shared<LocalPushConentModel>();
    variant->setTitle("Daily Sudoku");
    variant->setContent("A new puzzle is ready");
    model.contentMap()["c"] = variant;
    return model;
  }

  // The centre's pending requests, as its answer gives them.
  static std::vector<UNNotificationRequest> pending() {
    // The centre answers through a callback that may run on another thread, hence the mutex. If no
    // answer arrives, pumpUntil's failure is recorded and an empty list is returned, so the
    // callers' size checks fail instead of crashing.
    std::optional<std::vector<UNNotificationRequest>> got;
    std::mutex mutex;
    UNUserNotificationCenter::current().getPendingNotificationRequests([&](auto requests) {
      std::lock_guard lock(mutex);
      got = std::move(requests);
    });
    EXPECT_TRUE(pumpUntil([&] {
      std::lock_guard lock(mutex);
      return got.has_value();
    }));
    std::lock_guard lock(mutex);
    return got.value_or(std::vector<UNNotificationRequest>{});
  }
  static std::vector<std::string> identifiers() {
    // Read synchronously, in the centre's stored order, which the exact-sequence checks below
    // depend on.
    return UNUserNotificationCenter::current().pendingRequestIdentifiers();
  }
  static std::vector<std::string> numbered(const std::string& stem, int from, int to) {
    // Both ends are inclusive: numbered("d", 1, 3) gives d1, d2, d3, and from greater than to
    // gives an empty list.
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back(stem + std::to_string(i));
    return out;
  }
  static const platform::UNCalendarNotificationTrigger& calendarTrigger(
      const UNNotificationRequest& request) {
    auto* trigger =
        dynamic_cast<const platform::UNCalendarNotificationTrigger*>(request.trigger().get());
    // Throwing names the offending request and ends the test instead of dereferencing a null
    // trigger.
    if (!trigger) throw std::runtime_error("not a calendar trigger: " + request.identifier());
    return *trigger;
  }

  // Collects the centre's removal calls.
  void observeRemovals() {
    // Every removal call is recorded as its own entry, in arrival order, including calls with an
    // empty list, so tests can count calls as well as read ids.
    UNUserNotificationCenter::current().setPendingRemovalObserver(
        [this](const auto& ids, const auto& error) {
          EXPECT_FALSE(error);
          std::lock_guard lock(removalsMutex_);
          removals_.push_back(ids);
        });
  }
  // Returns a copy taken under the lock, so callers can inspect it while the centre's thread keeps
  // appending.
  std::vector<std::vector<std::string>> removals() {
    std::lock_guard lock(removalsMutex_);
    return removals_;
  }

  OVPush push_;
  std::mutex removalsMutex_;
  std::vector<std::vector<std::string>> removals_;
};

bool sameComponents(const DateComponents& a, const DateComponents& b) {
  // Every field is compared, era and weekday included, so a field left out of an expected value
  // must also be left out of the trigger.
  return a.era == b.era && a.year == b.year && a.month == b.month && a.day == b.day &&
         a.hour == b.hour && a.minute == b.minute && a.second == b.second && a.weekday == b.weekday;
}

// Date and time with no weekday or era, the shape a one-off trigger takes.
DateComponents full(int y, int mo, int d, int h, int mi, int s) {
  return DateComponents{.year = y, .month = mo, .day = d, .hour = h, .minute = mi, .second = s};
}

TEST_F(LocalPushTest, DefinitionsBecomeRequestsByTheirFlagsAndRules) {
  // Now: Friday 2026-03-27 10:00:00 UTC, zone UTC.
  const std::int64_t now = seconds("2026-03-27T10:00:00Z");
  // 07:30:15 today is already past at 10:00; for a repeating definition only the clock time,
  // weekday or day of month is kept, so being past does not matter there.
  const std::int64_t alarm = seconds("2026-03-27T07:30:15Z") * 1000;
  const DateComponents clockTime{.hour = 7, .minute = 30, .second = 15};
  struct Case {
    const char* name;
    std::int64_t alarmTime;
    bool isRepeat;
    std::int64_t repeatInterval;
    std::int64_t disturbType;
    // Expected ids in centre order; an empty list means the definition produced no request.
    std::vector<std::string> identifiers;
    // True only for a single repeating request; each day of an expanded definition is a one-shot.
    bool repeats = false;
    DateComponents first = {};  // components of the first request
  };
  // A definition that is not expanded keeps its own id as the request identifier.
  const std::vector<std::string> once{"d"};
  // Milliseconds are divided by 1000 toward zero: 1999 gives 1 s and -1500 gives -1 s, not -2. The
  // interval is compared in whole seconds: 86400001 ms is 86400 s, still daily; 86401000 ms is
  // 86401 s, weekly; 604801000 ms is over 604800 s, monthly on day 27. Intervals of 0 s or less
  // (0, negative, 999 ms) keep the full date yet still repeat. For rule 2, 86399 s is dropped and
  // exactly 86400 s is added.
  const Case cases[] = {
      {"1999 ms is one second after 1970", 1999, false, 0, 0, once, false,
       full(1970, 1, 1, 0, 0, 1)},
      {"-1500 ms is one second before 1970", -1500, false, 0, 0, once, false,
       full(1969, 12, 31, 23, 59, 59)},
      {"exactly a day: daily", alarm, true, 86400000, 0, once, true, clockTime},
      {"a millisecond more: still daily", alarm, true, 86400001, 0, once, true, clockTime},
      {"a second more: weekly", alarm, true, 86401000, 0, once, true,
       DateComponents{.hour = 7, .minute = 30, .second = 15, .weekday = 6}},
      {"exactly a week: weekly", alarm, true, 604800000, 0, once, true,
       DateComponents{.hour = 7, .minute = 30, .second = 15, .weekday = 6}},
      {"more than a week: monthly", alarm, true, 604801000, 0, once, true,
       DateComponents{.day = 27, .hour = 7, .minute = 30, .second = 15}},
      {"no interval: the instant", alarm, true, 0, 0, once, true, full(2026, 3, 27, 7, 30, 15)},
      {"negative interval: the instant", alarm, true, -86400000, 0, once, true,
       full(2026, 3, 27, 7, 30, 15)},
      {"under a second: the instant", alarm, true, 999, 0, once, true,
       full(2026, 3, 27, 7, 30, 15)},
      {"one-shot, rule 1, later today: not added", (now + 8 * 3600) * 1000, false, 0, 1, {}},
      {"one-shot, rule 0, later today: added", (now + 8 * 3600) * 1000, false, 0, 0, once, false,
       full(2026, 3, 27, 18, 0, 0)},
      {"one-shot, rule 1, tomorrow: added", (now + 86400) * 1000, false, 0, 1, once, false,
       full(2026, 3, 28, 10, 0, 0)},
      {"one-shot, rule 2, in 3 hours: not added", (now + 3 * 3600) * 1000, false, 0, 2, {}},
      {"one-shot, rule 2, a second under 24 hours: not added",
       (now + 86399) * 1000,
       false,
       0,
       2,
       {}},
      {"one-shot, rule 2, in exactly 24 hours: added", (now + 86400) * 1000, false, 0, 2, once,
       false, full(2026, 3, 28, 10, 0, 0)},
      {"one-shot, rule 1, passed: no next date, added", (now - 3600) * 1000, false, 0, 1, once,
       false, full(2026, 3, 27, 9, 0, 0)},
      {"repeating, rule 2, in 3 hours: days 1 to 20", (now + 3 * 3600) * 1000, true, 86400000, 2,
       numbered("d", 1, 20), false, full(2026, 3, 28, 13, 0, 0)},
      {"repeating, rule 1, later today: days 1 to 20", (now + 3600) * 1000, true, 0, 1,
       numbered("d", 1, 20), false, full(2026, 3, 28, 11, 0, 0)},
      {"repeating, rule 1, tomorrow: all 21", (now + 86400) * 1000, true, 0, 1,
       numbered("d", 0, 20), false, full(2026, 3, 28, 10, 0, 0)},
      {"an alarm time beyond the calendar: nothing", INT64_MAX, false, 0, 0, {}},
      {"repeating, rule 7 counts as none: all 21", (now + 3600) * 1000, true, 0, 7,
       numbered("d", 0, 20), false, full(2026, 3, 27, 11, 0, 0)},
  };
  auto& center = UNUserNotificationCenter::current();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Expanded ids d0 to d20 differ from the "d" a later case writes, so without this wipe one
    // case's requests would leak into the next case's list.
    center.removeAllPendingNotificationRequests();
    push_.addLocalPush(definition("d", c.alarmTime, c.isRepeat, c.repeatInterval, c.disturbType));
    auto requests = pending();
    std::vector<std::string> ids;
    for (const auto& r : requests) ids.push_back(r.identifier());
    EXPECT_EQ(ids, c.identifiers);
    // A dropped definition has no trigger or userInfo to check.
    if (requests.empty()) continue;
    // Only the first request's trigger is compared; when day 0 was skipped, that request is d1,
    // tomorrow.
    const auto& trigger = calendarTrigger(requests.front());
    EXPECT_EQ(trigger.repeats(), c.repeats);
    EXPECT_TRUE(sameComponents(trigger.dateComponents(), c.first));
    for (const auto& r : requests) {
      // find is dereferenced unchecked: each request, every expanded day included, must carry the
      // rule under this key.
      EXPECT_EQ(r.content().userInfo().find("vmr_disturb_type")->asInt64(), c.disturbType);
    }
  }
}

TEST_F(LocalPushTest, TheExpandedFormIsExactlyOneDayApartAcrossSummerTime) {
  // Berlin moves its clocks forward on 2026-03-29; each request is 86400 s after the one before,
  // so from then on the requests fire at 10:00 on the clock instead of 09:00.
  setClock("Europe/Berlin", "2026-03-19T12:00:00Z");
  // Berlin is UTC+1 until the change, so 08:00 UTC is 09:00 there; afterwards the same UTC hour
  // reads 10:00.
  const std::int64_t alarm = seconds("2026-03-20T08:00:00Z");  // 09:00 in Berlin
  push_.addLocalPush(definition("streak", alarm * 1000, true, 86400000, 1));
  auto requests = pending();
  // The alarm is tomorrow and rule 1 only forbids today, so day 0 (20 March) is kept, and 21
  // requests run to 9 April.
  ASSERT_EQ(requests.size(), 21u);
  for (int day = 0; day < 21; ++day) {
    SCOPED_TRACE(day);
    const auto& request = requests[day];
    EXPECT_EQ(request.identifier(), "streak" + std::to_string(day));
    const auto& trigger = calendarTrigger(request);
    EXPECT_FALSE(trigger.repeats());
    // Days 0 to 8 are 20 to 28 March; day 9 is 29 March, whose 08:00 UTC falls after the 01:00 UTC
    // change and reads 10:00.
    EXPECT_EQ(trigger.dateComponents().hour, day < 9 ? 9 : 10);
    // The instant read back is alarm + day × 86400 s exactly, so steps are fixed seconds, not
    // calendar days.
    EXPECT_EQ(push_.dateFromNotificationRequest(request),
              platform::Date{static_cast<double>(alarm + day * 86400)});
  }
}

TEST_F(LocalPushTest, AddingAgainReplacesAndALaterDayLeavesTheSkippedRequestToPruning) {
  const std::int64_t alarm = seconds("2026-03-28T09:00:00Z") * 1000;  // tomorrow
  push_.addLocalPush(definition("streak", alarm, true, 0, 1));
  // The same ids are written again, so the second add replaces the first rather than doubling the
  // count.
  push_.addLocalPush(definition("streak", alarm, true, 0, 1));
  EXPECT_EQ(identifiers(), numbered("streak", 0, 20));

  // A day later "streak0" falls today: it is not added again, so the earlier one stays...
  Clock::setNow(*Clock::parse("2026-03-28T06:00:00Z"));
  push_.addLocalPush(definition("streak", alarm, true, 0, 1));
  auto ids = identifiers();
  ASSERT_EQ(ids.size(), 21u);
  EXPECT_EQ(ids.front(), "streak0");
  // ... until the pruning at the next activation removes it.
  observeRemovals();
  // Pruning now finds streak0 falling today under rule 1.
  push_.removeDisturbPush();
  ASSERT_TRUE(pumpUntil([&] { return !removals().empty(); }));
  EXPECT_EQ(removals().front(), std::vector<std::string>{"streak0"});
  EXPECT_EQ(identifiers(), numbered("streak", 1, 20));
}

TEST_F(LocalPushTest, EachVariantIsChosenAtRandomAndNamedInTheUserInfo) {
  LocalPushModel model = definition("pick", seconds("2026-04-01T09:00:00Z") * 1000, false, 0, 0);
  auto second = std::make_shared<LocalPushConentModel>();
  second->setTitle("Second");
  model.contentMap()["d"] = second;
  std::map<std::string, int> chosen;
  for (int i = 0; i < 40; ++i) {
    // The id is the same each round, so each add replaces the last and exactly one request is
    // pending.
    push_.addLocalPush(model);
    auto requests = pending();
    ASSERT_EQ(requests.size(), 1u);
    const auto& content = requests[0].content();
    // The key is assumed present; it names the variant drawn, and that variant's title must be the
    // one shown.
    const std::string contentId = *content.userInfo().find("vmr_content_id")->asString();
    EXPECT_EQ(content.title(), model.contentMap().at(contentId)->title());
    ++chosen[contentId];
  }
  EXPECT_EQ(chosen.size(), 2u);  // each key about half of 40 times; both missing: 2^-39
}

TEST_F(LocalPushTest, ContentCarriesTheKitKeysSoundLevelAndImage) {
  struct Case {
    const char* name;
    std::optional<std::string> contentImage, largeIcon, sound;
    const char* attached;  // file name of the attachment, or nullptr
    bool logsImage;
  };
  // An empty content image falls back to the large icon, but a content image that names no file
  // does not try the icon. "setImageURL" is logged whenever a non-empty name was tried, found or
  // not.
  const Case cases[] = {
      {"large icon when the content image is empty", "", "icon", std::nullopt, "icon.png", true},
      {"content image first", "art", "icon", "chime.caf", "art.png", true},
      {"a missing content image: no image, icon not tried", "missing", "icon", std::nullopt,
       nullptr, true},
      {"a name outside the bundle: no image", "../secret", std::nullopt, std::nullopt, nullptr,
       true},
      {"no names: nothing attached or logged", std::nullopt, std::nullopt, std::nullopt, nullptr,
       false},
      {"empty names: nothing attached or logged", "", "", std::nullopt, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case, so logLines holds only what this single add wrote.
    pushkit::OVPushLogger::setAllLog("");
    LocalPushModel model = definition("img", seconds("2026-04-01T09:00:00Z") * 1000, false, 0, 2);
    auto& variant = *model.contentMap()["c"];
    variant.setContentImage(c.contentImage);
    variant.setLargeIcon(c.largeIcon);
    variant.setSound(c.sound);
    // The extension message reaches userInfo as a JSON string under vmr_extension_msg.
    model.setExtensionMessage({{"screen", "daily"}});
    model.setInterruptionLevel(pushkit::PushInterruptionLevel::timeSensitive);
    push_.addLocalPush(model);

    auto requests = pending();
    ASSERT_EQ(requests.size(), 1u);
    const auto& content = requests[0].content();
    EXPECT_EQ(content.title(), "Daily Sudoku");
    EXPECT_EQ(content.body(), "A new puzzle is ready");
    EXPECT_EQ(content.badge(), 1);
    EXPECT_EQ(content.interruptionLevel(),
              platform::UNNotificationInterruptionLevel::timeSensitive);
    EXPECT_EQ(content.userInfo(),
              (platform::Dictionary{{"vmr_id", "img"},
                                    {"vmr_content_id", "c"},
                                    {"vmr_disturb_type", 2},
                                    {"vmr_extension_msg", R"({"screen":"daily"})"}}));
    // Without a sound name the default sound is used, and nothing sound-related is logged.
    EXPECT_EQ(content.sound(), c.sound ? platform::UNNotificationSound::soundNamed(*c.sound)
                                       : platform::UNNotificationSound::defaultSound());
    if (c.attached) {
      ASSERT_EQ(content.attachments().size(), 1u);
      EXPECT_EQ(content.attachments()[0].identifier(), "imageAttachment");
      EXPECT_EQ(content.attachments()[0].url().lastPathComponent(), c.attached);
    } else {
      EXPECT_TRUE(content.attachments().empty());
    }
    std::vector<std::string> expectedLog;
    // Expected order: the sound line, then the create line, then the image line.
    if (c.sound) expectedLog.push_back("setSound:" + *c.sound);
    expectedLog.push_back("creatLocalPush");
    if (c.logsImage) expectedLog.push_back("setImageURL");
    EXPECT_EQ(logLines(), expectedLog);
  }
}

TEST_F(LocalPushTest, NoVariantsNoRequestAndALevelOutsideTheEnumIsActive) {
  LocalPushModel empty = definition("none", seconds("2026-04-01T09:00:00Z") * 1000, false, 0, 0);
  // With no variant to choose from, nothing is scheduled and not even the create line is logged.
  empty.contentMap().clear();
  push_.addLocalPush(empty);
  EXPECT_TRUE(identifiers().empty());
  EXPECT_TRUE(pushkit::OVPushLogger::allLog().empty());

  LocalPushModel odd = definition("odd", seconds("2026-04-01T09:00:00Z") * 1000, false, 0, 0);
  // 3 is outside the kit's levels and maps to the centre's active level.
  odd.setInterruptionLevel(static_cast<pushkit::PushInterruptionLevel>(3));
  // An empty extension message leaves the key out of userInfo instead of writing an empty value.
  odd.setExtensionMessage({});
  push_.addLocalPush(odd);
  auto requests = pending();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].content().interruptionLevel(),
            platform::UNNotificationInterruptionLevel::active);
  EXPECT_FALSE(requests[0].content().userInfo().contains("vmr_extension_msg"));
}

TEST_F(LocalPushTest, PruningRemovesForbiddenOneShotsOnlyAndAlwaysCallsTheRemoval) {
  // Friday 27 March is still before Berlin's change, so 08:00 UTC there is 09:00.
  setClock("Europe/Berlin", "2026-03-25T12:00:00Z");  // Wednesday; schedule for Friday
  const std::int64_t fridayMorning = seconds("2026-03-27T08:00:00Z") * 1000;  // 09:00 Berlin
  push_.addLocalPush(definition("today1", fridayMorning, false, 0, 1));
  push_.addLocalPush(definition("soon2", fridayMorning, false, 0, 2));
  push_.addLocalPush(definition("today0", fridayMorning, false, 0, 0));
  push_.addLocalPush(definition("daily1", fridayMorning, true, 86400000, 0));
  // Monday 30 March 08:00 UTC is 10:00 in Berlin after the change, more than 24 hours from Friday
  // 07:00.
  push_.addLocalPush(definition("later2", seconds("2026-03-30T08:00:00Z") * 1000, false, 0, 2));
  // A repeating request whose rule would match, and requests without the kit's keys.
  auto& center = UNUserNotificationCenter::current();
  auto ruled = std::make_shared<platform::UNMutableNotificationContent>();
  // Writes the kit's rule key into the content, so the requests below look ruled without coming
  // from addLocalPush.
  pushkit::setDistrubType(*ruled, 1);
  center.add(
      UNNotificationRequest("repeating1", ruled,
                            std::make_shared<platform::UNCalendarNotificationTrigger>(
                                DateComponents{.hour = 10, .minute = 0, .second = 0}, true)));
  center.add(UNNotificationRequest("interval1", ruled,
                                   platform::UNTimeIntervalNotificationTrigger::make(3600, false)));
  center.add(UNNotificationRequest("foreign",
                                   std::make_shared<platform::UNMutableNotificationContent>(),
                                   platform::UNTimeIntervalNotificationTrigger::make(60, false)));
  center.add(UNNotificationRequest("remote", ruled,
                                   std::make_shared<platform::UNPushNotificationTrigger>()));

  // Friday 07:00 in Berlin.
  Clock::setNow(*Clock::parse("2026-03-27T06:00:00Z"));
  observeRemovals();
  push_.removeDisturbPush();
  ASSERT_TRUE(pumpUntil([&] { return !removals().empty(); }));
  // Ids arrive in the centre's order, in one removal call.
  EXPECT_EQ(removals().front(), (std::vector<std::string>{"today1", "soon2"}));
  EXPECT_EQ(identifiers(), (std::vector<std::string>{"today0", "daily1", "later2", "repeating1",
                                                     "interval1", "foreign", "remote"}));
  // The time-interval request counts from when it was added, two days before: passed.
  auto requests = pending();
  // requests[4] is interval1 and requests[6] is remote: neither yields a next date, which is why
  // they stay.
  EXPECT_FALSE(push_.dateFromNotificationRequest(requests[4]));
  EXPECT_FALSE(push_.dateFromNotificationRequest(requests[6]));

  // Nothing left to remove: the removal is still called, with an empty list.
  push_.removeDisturbPush();
  ASSERT_TRUE(pumpUntil([&] { return removals().size() == 2; }));
  EXPECT_TRUE(removals()[1].empty());
}

TEST_F(LocalPushTest, RulesReadTheNextFireDateOfEachTriggerKind) {
  // Berlin midnight is 23:00 UTC, and 24 hours from now is 06:00 UTC on Saturday.
  setClock("Europe/Berlin", "2026-03-27T06:00:00Z");  // Friday 07:00 in Berlin
  auto content = [](std::int64_t rule) {
    auto c = std::make_shared<platform::UNMutableNotificationContent>();
    pushkit::setDistrubType(*c, rule);
    return c;
  };
  auto at = [](const char* iso) {
    // Components are read in the current calendar, so each trigger holds the Berlin wall time of
    // the given instant.
    return std::make_shared<platform::UNCalendarNotificationTrigger>(
        platform::Calendar::current().dateComponents(platform::Date{*Clock::parse(iso)}), false);
  };
  struct Case {
    const char* name;
    UNNotificationRequest request;
    bool remove;
  };
  // 22:59:59 UTC is 23:59:59 Friday in Berlin, still today, so rule 1 removes it; 23:00 UTC is
  // Saturday. For rule 2, exactly 24 hours is kept, matching the add-time boundary. A fresh
  // hour-long interval fires within 24 hours, so it is removed; a push trigger or no trigger gives
  // no date, so it stays.
  const Case cases[] = {
      {"rule 1, tonight", {"a", content(1), at("2026-03-27T22:59:59Z")}, true},
      {"rule 1, just after midnight", {"b", content(1), at("2026-03-27T23:00:00Z")}, false},
      {"rule 2, in 23 hours", {"c", content(2), at("2026-03-28T05:00:00Z")}, true},
      {"rule 2, in 24 hours", {"d", content(2), at("2026-03-28T06:00:00Z")}, false},
      {"rule 2, interval of an hour",
       {"e", content(2), platform::UNTimeIntervalNotificationTrigger::make(3600, false)},
       true},
      {"rule 2, push trigger",
       {"f", content(2), std::make_shared<platform::UNPushNotificationTrigger>()},
       false},
      {"rule 2, no trigger", {"g", content(2)}, false},
      {"rule 3 reads as none", {"h", content(3), at("2026-03-27T08:00:00Z")}, false},
      {"no kit keys",
       {"i", std::make_shared<platform::UNMutableNotificationContent>(),
        at("2026-03-27T08:00:00Z")},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(push_.shouldRemoveNormalDisturbNotificaion(c.request), c.remove);
  }
}

TEST_F(LocalPushTest, RemovalTakesTheExactIdentifierOnly) {
  push_.addLocalPush(definition("streak", seconds("2026-03-28T09:00:00Z") * 1000, true, 0, 1));
  ASSERT_EQ(identifiers().size(), 21u);
  observeRemovals();
  // The expanded ids are streak0 to streak20, so plain "streak" matches none. The single recorded
  // call shows such a removal makes no removal call at all.
  push_.removeLocalPush("streak");
  push_.removeLocalPush("streak3");
  ASSERT_TRUE(pumpUntil([&] { return !removals().empty(); }));
  EXPECT_EQ(removals(), (std::vector<std::vector<std::string>>{{"streak3"}}));
  auto ids = identifiers();
  EXPECT_EQ(ids.size(), 20u);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "streak3"), 0);
}

TEST_F(LocalPushTest, PruningStopsWhenTheFacadeIsGone) {
  // Hold the shared pool so the centre's answer comes after the facade has gone. The blocking
  // tasks own the gate with the test: some of them run only after the test has returned.
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
  };
  const auto gate = std::make_shared<Gate>();
  // Each task captures the shared gate by value, so a task still parked when the test returns
  // keeps the mutex and flag alive.
  for (int i = 0; i < 16; ++i) {
    platform::DispatchQueue::global().async([gate] {
      std::unique_lock lock(gate->mutex);
      gate->opened.wait(lock, [&] { return gate->open; });
    });
  }
  observeRemovals();
  auto facade = std::make_unique<OVPush>();
  // Pruning starts, and the facade is destroyed before the centre's answer can be handled.
  facade->removeDisturbPush();
  facade.reset();
  {
    // The flag is set under the lock and waiters check it as a predicate, so a task that starts
    // waiting after notify_all still passes.
    std::lock_guard lock(gate->mutex);
    gate->open = true;
  }
  gate->opened.notify_all();
  // A live facade's pruning after it shows the pool has moved on.
  push_.removeDisturbPush();
  // This pruning's removal call shows the pool is moving again. The main loop then runs 100 ms
  // more, so a late call from the destroyed facade would still be counted; pruning always makes a
  // removal call, so one entry means the gone facade's pruning made none.
  ASSERT_TRUE(pumpUntil([&] { return !removals().empty(); }));
  platform::RunLoop::runMainUntil([] { return false; }, 100ms);
  EXPECT_EQ(removals().size(), 1u);
}

// The centre's store failing: each local-notification call says so in the kit log.
TEST_F(LocalPushTest, StoreFailuresReachTheKitLog) {
  const auto folder =
      platform::FileManager::defaultManager().applicationDirectory() / "Library" / "Notifications";
  std::filesystem::create_directories(folder.parent_path());
  // A regular file takes the place of the store's folder, so the centre can neither store nor read
  // requests.
  std::ofstream(folder) << "in the store's place";
  const std::int64_t tomorrow = seconds("2026-03-28T09:00:00Z") * 1000;
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* logged;
  };
  const Case cases[] = {
      {"addLocalPush", [&] { push_.addLocalPush(definition("a", tomorrow, false, 0, 0)); },
       "creatLocalPush: The notification request could not be stored: "},
      {"removeLocalPush", [&] { push_.removeLocalPush("a"); },
       "removeLocalPush: The pending notification requests could not be read: "},
      {"removeDisturbPush", [&] { push_.removeDisturbPush(); },
       "removeDisturbPush: The pending notification requests could not be read: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pushkit::OVPushLogger::setAllLog("");
    c.call();
    EXPECT_TRUE(pumpUntil([&] {
      return pushkit::OVPushLogger::allLog().find(c.logged) != std::string::npos;
    })) << pushkit::OVPushLogger::allLog();
  }
}

// Pruning in one process while another one replaces the very requests it judges: a request
// replaced by a rule-free version after the pruning read it is not the one judged, and stays.
TEST_F(LocalPushTest, PruningInAnotherProcessRemovesOnlyWhatItRead) {
  // The two processes signal through files: the sibling creates "started" after its first pruning,
  // and the test creates "stop" when done.
  const auto stop = home_.path() / "stop-pruning";
  const auto started = home_.path() / "pruning";
  // The sibling gets the same clock, zone and bundle as this process, so it reads 18:00 today as
  // today under rule 1.
  platform::testing::SiblingProcess pruner(
      "LocalPush.SiblingPrunesUntilStopped", "pruner",
      {"PLATFORM_NOW=2026-03-27T10:00:00Z", "TZ=UTC",
       "PLATFORM_BUNDLE=" + platform::Bundle::main().bundlePath().string(),
       "PRUNE_STOP=" + stop.string(), "PRUNE_STARTED=" + started.string()});
  // Waits at most 3000 × 10 ms, 30 seconds, for the sibling to begin.
  for (int wait = 0; wait < 3000 && !std::filesystem::exists(started); ++wait) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(std::filesystem::exists(started));

  // Later today: rule 1 forbids it, rule 0 lets it be.
  const std::int64_t alarm = seconds("2026-03-27T18:00:00Z");
  const auto trigger =
      std::make_shared<platform::UNCalendarNotificationTrigger>(full(2026, 3, 27, 18, 0, 0), false);
  auto& center = UNUserNotificationCenter::current();
  constexpr int kRequests = 100;
  // Six rounds of 100 add-then-replace pairs give the sibling many chances to read a ruled version
  // before it is replaced.
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < kRequests; ++i) {
      const std::string id = "r" + std::to_string(i);
      // One the other process's pruning removes...
      auto ruled = std::make_shared<platform::UNMutableNotificationContent>();
      // The kit's id key makes the raw request look like one the kit scheduled.
      pushkit::setId(*ruled, id);
      pushkit::setDistrubType(*ruled, 1);
      center.add(UNNotificationRequest(id, ruled, trigger));
      // ... replaced at once by one it must leave alone.
      push_.addLocalPush(definition(id, alarm * 1000, false, 0, 0));
    }
  }
  std::ofstream(stop).put('\n');
  // Exit 0 means none of the sibling's own checks failed.
  ASSERT_EQ(pruner.wait(), 0);

  const auto requests = pending();
  // Every id survives, and the version left for each is the rule-0 replacement.
  EXPECT_EQ(requests.size(), static_cast<std::size_t>(kRequests));
  for (const auto& request : requests) {
    EXPECT_EQ(request.content().userInfo().find("vmr_disturb_type")->asInt64(), 0)
        << request.identifier();
  }
}

// The pruning process of PruningInAnotherProcessRemovesOnlyWhatItRead: prunes as the kit does at
// each activation, one pruning after another, until the file named by PRUNE_STOP exists.
TEST(LocalPush, SiblingPrunesUntilStopped) {
  // Skipped in an ordinary run; it only does work when started as the sibling of the test above.
  if (!platform::testing::siblingRole()) GTEST_SKIP() << "a process of another test";
  auto& center = UNUserNotificationCenter::current();
  std::mutex mutex;
  int prunings = 0;
  // Each pruning makes exactly one removal call, even with nothing to remove, so the count equals
  // completed prunings.
  center.setPendingRemovalObserver([&](const auto&, const auto& error) {
    EXPECT_FALSE(error);
    std::lock_guard lock(mutex);
    ++prunings;
  });
  OVPush push;
  // Set by the launching test; the loop re-checks the file after each completed pruning.
  const std::filesystem::path stop = std::getenv("PRUNE_STOP");
  for (int round = 1; !std::filesystem::exists(stop); ++round) {
    push.removeDisturbPush();
    // Each round waits for its own removal before the next begins, so prunings never overlap
    // within this process.
    ASSERT_TRUE(pumpUntil([&] {
      std::lock_guard lock(mutex);
      return prunings == round;
    }));
    // Signalled only after the first pruning has finished, so the other process starts replacing
    // while pruning is already running.
    if (round == 1) std::ofstream(std::getenv("PRUNE_STARTED")).put('\n');
  }
  // The observer captures the mutex and counter on this stack, so it is cleared before they go.
  center.setPendingRemovalObserver(nullptr);
}

}  // namespace
