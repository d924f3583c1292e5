/*
 * Tests UNUserNotificationCenter and UIApplication, each in a temporary home. The centre tests
 * cover authorization requests and the settings they leave, and pending and delivered
 * notifications kept in a SQLite file under the application directory. The application tests cover
 * URL opening and the remote-notification token handed to a delegate. Asynchronous answers are
 * caught in a Handoff while runMainUntil pumps the main loop for up to five seconds; settings()
 * and pending() also record that their callbacks ran off the main thread. Several tests open the
 * centre's file with their own connection to count rows, rewrite rows, plant triggers or views, or
 * damage pages after a sibling process has filled it.
 */
#include "platform/usernotifications/notification_center.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/file_manager.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"
#include "platform/testing/handoff.h"
#include "platform/testing/sibling_process.h"
#include "platform/testing/temp_home.h"
#include "platform/uikit/application.h"

namespace {

using namespace std::chrono_literals;
using platform::UNAuthorizationStatus;
using platform::UNUserNotificationCenter;
using PromptAnswer = UNUserNotificationCenter::PromptAnswer;

// Asks the centre for its settings and runs the main loop until the answer arrives. On a timeout
// it records a failure and returns default settings, so callers see a default status rather than
// stale values.
platform::UNNotificationSettings settings() {
  platform::testing::Handoff<platform::UNNotificationSettings> got;
  std::atomic<bool> onMain{true};
  UNUserNotificationCenter::current().getNotificationSettings([&](auto s) {
    onMain = platform::isMainThread();
    got.put(s);
  });
  EXPECT_TRUE(platform::RunLoop::runMainUntil([&] { return got.has(); }, 5s));
  EXPECT_FALSE(onMain);  // a queue of the platform's choosing, not the main one
  return got.get().value_or(platform::UNNotificationSettings{});
}

// Each case sets the starting status and the answer the simulated prompt will give. Options 71 is
// granted as provisional even with a deny answer. An existing denial is not reversed by a grant
// answer, and a provisional status is raised to authorized by a full request.
TEST(NotificationCenter, AuthorizationRequests) {
  struct Case {
    const char* name;
    UNAuthorizationStatus before;
    std::uint64_t options;
    PromptAnswer answer;
    bool granted;
    bool error;
    UNAuthorizationStatus after;
  };
  const Case cases[] = {
      {"grant", UNAuthorizationStatus::notDetermined, 7, PromptAnswer::grant, true, false,
       UNAuthorizationStatus::authorized},
      {"deny", UNAuthorizationStatus::notDetermined, 7, PromptAnswer::deny, false, false,
       UNAuthorizationStatus::denied},
      {"error", UNAuthorizationStatus::notDetermined, 7, PromptAnswer::error, false, true,
       UNAuthorizationStatus::notDetermined},
      {"provisional is quiet", UNAuthorizationStatus::notDetermined, 71, PromptAnswer::deny, true,
       false, UNAuthorizationStatus::provisional},
      {"no second prompt", UNAuthorizationStatus::denied, 7, PromptAnswer::grant, false, false,
       UNAuthorizationStatus::denied},
      {"provisional prompts for full", UNAuthorizationStatus::provisional, 7, PromptAnswer::grant,
       true, false, UNAuthorizationStatus::authorized},
  };
  platform::testing::TempHome home;
  auto& center = UNUserNotificationCenter::current();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    center.setAuthorizationStatus(c.before);
    center.setPromptAnswer(c.answer);
    platform::testing::Handoff<std::pair<bool, bool>> answer;
    center.requestAuthorization(c.options, [&](bool granted, std::optional<platform::Error> e) {
      answer.put(std::make_pair(granted, e.has_value()));
    });
    ASSERT_TRUE(platform::RunLoop::runMainUntil([&] { return answer.has(); }, 5s));
    const auto result = *answer.get();
    EXPECT_EQ(result.first, c.granted);
    EXPECT_EQ(result.second, c.error);
    // Reading settings after each answer checks that the request's outcome was stored, not just
    // reported.
    EXPECT_EQ(settings().authorizationStatus, c.after);
  }
  // Clears the simulated prompt answer so later tests do not inherit it.
  center.setPromptAnswer(std::nullopt);
}

// Requests that overlap are answered one after another, as the system shows one prompt at a
// time: a full request granted while a quiet one runs leaves the app authorized, whichever
// comes first.
TEST(NotificationCenter, OverlappingAuthorizationRequestsEndAuthorized) {
  // Both requests are issued without waiting, over 100 rounds, so the order in which the centre
  // handles them varies. Each request must be granted, and the final status must be authorized.
  platform::testing::TempHome home;
  auto& center = UNUserNotificationCenter::current();
  center.setPromptAnswer(PromptAnswer::grant);
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE(round);
    center.setAuthorizationStatus(UNAuthorizationStatus::notDetermined);
    std::atomic<int> answers{0};
    std::atomic<bool> allGranted{true};
    for (std::uint64_t options : {7u, 71u}) {
      center.requestAuthorization(options, [&](bool granted, std::optional<platform::Error>) {
        if (!granted) allGranted = false;
        ++answers;
      });
    }
    ASSERT_TRUE(platform::RunLoop::runMainUntil([&] { return answers == 2; }, 5s));
    EXPECT_TRUE(allGranted);
    ASSERT_EQ(settings().authorizationStatus, UNAuthorizationStatus::authorized);
  }
  center.setPromptAnswer(std::nullopt);
}

// In a fresh home, the first settings come from the profile's raw entries: 4 reads as ephemeral
// and 2 reads as enabled.
TEST(NotificationCenter, FirstAnswersComeFromTheDeviceProfile) {
  platform::testing::TempHome home;
  platform::DeviceProfile profile;
  profile.raw.set("notificationAuthorizationStatus", 4);
  profile.raw.set("timeSensitiveSetting", 2);
  platform::DeviceProfile::setCurrent(profile);
  auto s = settings();
  EXPECT_EQ(s.authorizationStatus, UNAuthorizationStatus::ephemeral);
  EXPECT_EQ(s.timeSensitiveSetting, platform::UNNotificationSetting::enabled);
  platform::DeviceProfile::setCurrent(std::nullopt);
}

// The delivered and pending lists are separate: removing all delivered notifications leaves p1
// pending, and a separate call empties the pending list.
TEST(NotificationCenter, RemovalOfDeliveredAndPending) {
  platform::testing::TempHome home;
  auto& center = UNUserNotificationCenter::current();
  center.addDeliveredNotification("d1", {{"title", "t"}});
  center.addDeliveredNotification("d2", {});
  center.add(platform::UNNotificationRequest(
      "p1", std::make_shared<platform::UNMutableNotificationContent>(),
      std::make_shared<platform::UNPushNotificationTrigger>()));
  EXPECT_EQ(center.deliveredNotificationIdentifiers(), (std::vector<std::string>{"d1", "d2"}));
  center.removeAllDeliveredNotifications();
  EXPECT_TRUE(center.deliveredNotificationIdentifiers().empty());
  EXPECT_EQ(center.pendingRequestIdentifiers(), std::vector<std::string>{"p1"});
  center.removeAllPendingNotificationRequests();
  EXPECT_TRUE(center.pendingRequestIdentifiers().empty());
}

using platform::UNNotificationRequest;

// The pending requests as the centre answers them (off the main queue).
std::vector<UNNotificationRequest> pending() {
  platform::testing::Handoff<std::vector<UNNotificationRequest>> got;
  std::atomic<bool> onMain{true};
  UNUserNotificationCenter::current().getPendingNotificationRequests([&](auto requests) {
    onMain = platform::isMainThread();
    got.put(std::move(requests));
  });
  EXPECT_TRUE(platform::RunLoop::runMainUntil([&] { return got.has(); }, 5s));
  EXPECT_FALSE(onMain);
  return got.get().value_or(std::vector<UNNotificationRequest>{});
}

// The pending requests, or the error, as the centre's error-carrying read answers.
std::pair<std::vector<UNNotificationRequest>, std::optional<platform::Error>> pendingOrError() {
  using Answer = std::pair<std::vector<UNNotificationRequest>, std::optional<platform::Error>>;
  platform::testing::Handoff<Answer> got;
  UNUserNotificationCenter::current().getPendingNotificationRequests(
      [&](std::vector<UNNotificationRequest> requests, std::optional<platform::Error> error) {
        got.put(Answer(std::move(requests), std::move(error)));
      });
  EXPECT_TRUE(platform::RunLoop::runMainUntil([&] { return got.has(); }, 5s));
  return got.get().value_or(Answer{});
}

std::vector<std::string> identifiersOf(const std::vector<UNNotificationRequest>& requests) {
  std::vector<std::string> out;
  for (const auto& r : requests) out.push_back(r.identifier());
  return out;
}

// Builds a request with the given body and a repeating calendar trigger at hour 9, so the request
// is kept pending rather than delivered at once.
UNNotificationRequest request(const std::string& identifier, const std::string& body = "") {
  auto content = std::make_shared<platform::UNMutableNotificationContent>();
  content->setBody(body);
  return UNNotificationRequest(identifier, content,
                               std::make_shared<platform::UNCalendarNotificationTrigger>(
                                   platform::DateComponents{.hour = 9}, true));
}

// Every content field, user info of each value kind, and an attachment are stored and read back
// under three trigger kinds. The triggers' own fields are then checked through dynamic_cast.
TEST(NotificationCenter, PendingRequestsComeBackWhole) {
  platform::testing::TempHome home;
  auto& center = UNUserNotificationCenter::current();
  // The attachment is made from a file in the home, so the file is written before the attachment
  // is requested.
  std::ofstream(home.path() / "art.png") << "png";
  auto attachment = platform::UNNotificationAttachment::attachment(
      "imageAttachment", platform::URL::fileURLWithPath((home.path() / "art.png").string()));
  ASSERT_TRUE(attachment);

  auto content = std::make_shared<platform::UNMutableNotificationContent>();
  content->setTitle("Daily puzzle");
  content->setSubtitle("sub");
  content->setBody("今天的挑战");
  content->setBadge(1);
  content->setSound(platform::UNNotificationSound::soundNamed("chime.caf"));
  content->setInterruptionLevel(platform::UNNotificationInterruptionLevel::timeSensitive);
  content->setCategoryIdentifier("cat");
  content->setThreadIdentifier("thread");
  content->setAttachments({*attachment});
  platform::Dictionary nested{{"list", platform::Array{1, "two", 3.5}}};
  // Covers text, integer, bool, a whole double, a date, bytes and a nested array, so the storage
  // must keep each kind apart.
  content->setUserInfo({{"vmr_id", "p1"},
                        {"vmr_disturb_type", 2},
                        {"flag", true},
                        {"ratio", 1.0},
                        {"when", platform::Date{1700000000.5}},
                        {"bytes", platform::Data{0, 255}},
                        {"nested", nested}});

  const platform::DateComponents components{
      .year = 2030, .month = 1, .day = 2, .hour = 3, .minute = 4, .second = 5};
  struct Case {
    const char* identifier;
    std::shared_ptr<const platform::UNNotificationTrigger> trigger;
  };
  const Case cases[] = {
      {"calendar", std::make_shared<platform::UNCalendarNotificationTrigger>(components, false)},
      {"interval",
       platform::UNTimeIntervalNotificationTrigger::make(120, true, platform::Date{1000.5})},
      {"push", std::make_shared<platform::UNPushNotificationTrigger>()},
  };
  // All three requests share one content object. The listing below returns them in the order they
  // were added.
  for (const auto& c : cases) center.add(UNNotificationRequest(c.identifier, content, c.trigger));

  auto requests = pending();
  ASSERT_EQ(identifiersOf(requests), (std::vector<std::string>{"calendar", "interval", "push"}));
  for (const auto& r : requests) {
    SCOPED_TRACE(r.identifier());
    const auto& got = r.content();
    EXPECT_EQ(got.title(), "Daily puzzle");
    EXPECT_EQ(got.subtitle(), "sub");
    EXPECT_EQ(got.body(), "今天的挑战");
    EXPECT_EQ(got.badge(), 1);
    EXPECT_EQ(got.sound(), platform::UNNotificationSound::soundNamed("chime.caf"));
    EXPECT_EQ(got.interruptionLevel(), platform::UNNotificationInterruptionLevel::timeSensitive);
    EXPECT_EQ(got.categoryIdentifier(), "cat");
    EXPECT_EQ(got.threadIdentifier(), "thread");
    // Every value keeps its kind: 1.0 stays a double, the date a date, the bytes bytes.
    EXPECT_EQ(got.userInfo(), content->userInfo());
    EXPECT_TRUE(got.userInfo().find("ratio")->asDouble());
    ASSERT_EQ(got.attachments().size(), 1u);
    EXPECT_EQ(got.attachments()[0].identifier(), "imageAttachment");
    EXPECT_EQ(got.attachments()[0].url(), attachment->url());
    EXPECT_EQ(got.attachments()[0].type(), "public.png");
  }
  // requests[0] is the calendar request because the listing keeps adding order, as checked above.
  auto* calendar =
      dynamic_cast<const platform::UNCalendarNotificationTrigger*>(requests[0].trigger().get());
  ASSERT_TRUE(calendar);
  EXPECT_FALSE(calendar->repeats());
  EXPECT_EQ(calendar->dateComponents().year, 2030);
  EXPECT_EQ(calendar->dateComponents().second, 5);
  // weekday was never set, so it comes back empty.
  EXPECT_FALSE(calendar->dateComponents().weekday);
  auto* interval =
      dynamic_cast<const platform::UNTimeIntervalNotificationTrigger*>(requests[1].trigger().get());
  ASSERT_TRUE(interval);
  EXPECT_TRUE(interval->repeats());
  EXPECT_EQ(interval->timeInterval(), 120);
  EXPECT_EQ(interval->startDate(), platform::Date{1000.5});
  EXPECT_TRUE(
      dynamic_cast<const platform::UNPushNotificationTrigger*>(requests[2].trigger().get()));

  // The default sound and no badge come back as such.
  auto plain = std::make_shared<platform::UNMutableNotificationContent>();
  plain->setSound(platform::UNNotificationSound::defaultSound());
  center.add(UNNotificationRequest("plain", plain, cases[2].trigger));
  requests = pending();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[3].content().sound(), platform::UNNotificationSound::defaultSound());
  // No badge was set, so the value read back has none rather than a zero.
  EXPECT_FALSE(requests[3].content().badge());
}

// Adding an existing identifier replaces that request and moves it to the end, so a comes after c.
// Removal matches identifiers exactly, so nothing and A remove nothing, and the observer hears
// {"c"} and then an empty list for the empty call.
TEST(NotificationCenter, SameIdentifierReplacesAndRemovalIsByExactIdentifier) {
  platform::testing::TempHome home;
  auto& center = UNUserNotificationCenter::current();
  std::vector<std::vector<std::string>> removals;
  center.setPendingRemovalObserver([&](const auto& identifiers, const auto& error) {
    EXPECT_FALSE(error);
    removals.push_back(identifiers);
  });

  for (const char* id : {"a", "b", "c"}) center.add(request(id, "first"));
  center.add(request("a", "second"));
  auto requests = pending();
  ASSERT_EQ(identifiersOf(requests), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(requests[2].content().body(), "second");

  // Each change is committed when the call returns: another connection sees it.
  const auto file = platform::FileManager::defaultManager().applicationDirectory() / "Library" /
                    "Notifications" / "center.sqlite";
  // rows opens a new connection on each call and answers -1 if the file or table cannot be read,
  // so a count reflects only what has been committed.
  auto rows = [&] {
    auto db = platform::SQLiteDatabase::open(file, {});
    auto count = db ? db->prepare("SELECT count(*) FROM pending_requests") : nullptr;
    return count && count->step() == platform::SQLiteStatement::Step::row ? count->columnInt(0)
                                                                          : -1;
  };
  EXPECT_EQ(rows(), 3);

  // Reports no error even though two of the identifiers match nothing.
  EXPECT_FALSE(center.removePendingNotificationRequests({"c", "nothing", "A"}));
  EXPECT_FALSE(center.removePendingNotificationRequests({}));
  EXPECT_EQ(center.pendingRequestIdentifiers(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(rows(), 2);
  // The observer hears what was removed.
  EXPECT_EQ(removals, (std::vector<std::vector<std::string>>{{"c"}, {}}));
  center.setPendingRemovalObserver(nullptr);
}

// The same path that rows() used. runOnCenterFile and the damage test reach the file through it.
std::filesystem::path centerFile() {
  return platform::FileManager::defaultManager().applicationDirectory() / "Library" /
         "Notifications" / "center.sqlite";
}

// Runs `sql` on the centre's file with a connection of its own, outside the centre.
void runOnCenterFile(const std::string& sql) {
  // Creates the folder first, so a schema can be planted before the centre has ever opened the
  // file.
  std::filesystem::create_directories(centerFile().parent_path());
  std::string error;
  auto db =
      platform::SQLiteDatabase::open(centerFile(), {.readOnly = false, .create = true}, &error);
  ASSERT_TRUE(db) << error;
  ASSERT_TRUE(db->execute(sql, &error)) << error;
}

// A caller that decides from what it read removes only that: a request replaced or removed
// since its read stays as it is now, whoever changed it.
TEST(NotificationCenter, RemovalIfUnchangedTakesOnlyTheVersionsRead) {
  platform::testing::TempHome home;
  auto& center = UNUserNotificationCenter::current();
  std::vector<std::vector<std::string>> removals;
  center.setPendingRemovalObserver([&](const auto& identifiers, const auto& error) {
    EXPECT_FALSE(error);
    removals.push_back(identifiers);
  });
  // read holds a, b, c and d as first stored. b is then replaced, c is removed and added again,
  // and unread is a d built locally with the stored trigger. Only a still matches what the store
  // holds, so only a goes, leaving d, b, c.
  for (const char* id : {"a", "b", "c", "d"}) center.add(request(id, "first"));
  const auto read = pending();
  center.add(request("b", "second"));                             // replaced after the read
  EXPECT_FALSE(center.removePendingNotificationRequests({"c"}));  // removed after the read
  center.add(request("c", "third"));                              // and added again
  const UNNotificationRequest unread("d",
                                     std::make_shared<platform::UNMutableNotificationContent>(),
                                     read[3].trigger());  // never read from the store

  EXPECT_FALSE(
      center.removePendingNotificationRequestsIfUnchanged({read[0], read[1], read[2], unread}));
  const auto left = pending();
  EXPECT_EQ(identifiersOf(left), (std::vector<std::string>{"d", "b", "c"}));
  EXPECT_EQ(left[1].content().body(), "second");
  EXPECT_EQ(left[2].content().body(), "third");
  EXPECT_EQ(removals.back(), std::vector<std::string>{"a"});
  // What is read again can be removed again.
  EXPECT_FALSE(center.removePendingNotificationRequestsIfUnchanged({left[1]}));
  EXPECT_EQ(center.pendingRequestIdentifiers(), (std::vector<std::string>{"d", "c"}));
  center.setPendingRemovalObserver(nullptr);
}

// Each listing shows the file as it is, also when another connection rewrote a row in place.
TEST(NotificationCenter, AListingShowsRowsChangedInPlaceSinceTheLastOne) {
  platform::testing::TempHome home;
  auto& center = UNUserNotificationCenter::current();
  for (const char* id : {"a", "b", "c"}) center.add(request(id, std::string("body ") + id));
  ASSERT_EQ(pending().size(), 3u);
  // Copies c's stored request into b's row and leaves the identifiers alone. The next listing must
  // show c's body under b, not a result kept from the first listing.
  runOnCenterFile(
      "UPDATE pending_requests SET request = (SELECT request FROM pending_requests"
      " WHERE identifier = 'c') WHERE identifier = 'b'");
  const auto requests = pending();
  ASSERT_EQ(identifiersOf(requests), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(requests[0].content().body(), "body a");
  EXPECT_EQ(requests[1].content().body(), "body c");
}

// A request with no trigger is delivered at once and never becomes pending. A user info holding an
// Object cannot be stored, so add reports an error in the notification domain and nothing is
// pending.
TEST(NotificationCenter, NoTriggerDeliversAtOnceAndUnstorableRequestsFail) {
  platform::testing::TempHome home;
  auto& center = UNUserNotificationCenter::current();
  auto now = std::make_shared<platform::UNMutableNotificationContent>();
  platform::testing::Handoff<std::optional<platform::Error>> done;
  center.add(UNNotificationRequest("now", now), [&](auto error) { done.put(error); });
  ASSERT_TRUE(platform::RunLoop::runMainUntil([&] { return done.has(); }, 5s));
  EXPECT_FALSE(*done.get());
  EXPECT_EQ(center.deliveredNotificationIdentifiers(), std::vector<std::string>{"now"});
  EXPECT_TRUE(center.pendingRequestIdentifiers().empty());

  auto opaque = std::make_shared<platform::UNMutableNotificationContent>();
  // The Object carries a shared pointer, a kind of value the stored form has no way to hold.
  opaque->setUserInfo({{"object", platform::Object{std::make_shared<int>(1), "Thing", "thing"}}});
  platform::testing::Handoff<std::optional<platform::Error>> refused;
  center.add(UNNotificationRequest("opaque", opaque,
                                   std::make_shared<platform::UNPushNotificationTrigger>()),
             [&](auto error) { refused.put(error); });
  ASSERT_TRUE(platform::RunLoop::runMainUntil([&] { return refused.has(); }, 5s));
  const auto error = *refused.get();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain, platform::UNErrorDomain);
  EXPECT_TRUE(center.pendingRequestIdentifiers().empty());
}

// The centre runs only its own statements on its file: a trigger or a view that something else
// left there never runs in its place.
TEST(NotificationCenter, TriggersAndViewsInTheFileNeverRun) {
  // A table of pending requests planted before the centre opens the file; the first case adds a
  // trigger to it.
  const std::string table =
      "CREATE TABLE pending_requests(position INTEGER PRIMARY KEY AUTOINCREMENT,"
      " identifier TEXT NOT NULL UNIQUE, request TEXT NOT NULL, user_info TEXT NOT NULL);";
  struct Case {
    const char* name;
    std::string schema;
    std::vector<std::string> pending;  // what the centre lists after adding "kept"
    bool unreadable;                   // the listing fails instead, saying so
  };
  // The trigger would empty the table after every insert, yet kept must remain listed. The view
  // would list ghost, yet the listing must list nothing and return an error.
  const Case cases[] = {
      {"a trigger that empties the table on every insert",
       table + "CREATE TRIGGER sweep AFTER INSERT ON pending_requests BEGIN"
               " DELETE FROM pending_requests; END;",
       {"kept"},
       false},
      {"a view in the table's place that lists a request never stored",
       "CREATE VIEW pending_requests AS SELECT 1 AS position, 'ghost' AS identifier,"
       " '{\"title\":\"\",\"body\":\"\",\"interruptionLevel\":1,\"trigger\":null}'"
       " AS request, '{}' AS user_info;",
       {},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::testing::TempHome home;
    runOnCenterFile(c.schema);
    UNUserNotificationCenter::current().add(request("kept"));
    const auto [requests, error] = pendingOrError();
    EXPECT_EQ(identifiersOf(requests), c.pending);
    EXPECT_EQ(error.has_value(), c.unreadable);
  }
}

// Schedules p0 ... p29 and denies notifications, for ADamagedIndexLosesNoPendingRequest, in a
// process of its own (whose centre objects are gone when it ends).
TEST(NotificationCenter, SiblingSchedulesThirty) {
  // Skips in an ordinary run. It does its work only inside the sibling process that the damage
  // test starts.
  if (!platform::testing::siblingRole()) GTEST_SKIP() << "a process of another test";
  auto& center = UNUserNotificationCenter::current();
  for (int i = 0; i < 30; ++i) {
    const std::string id = "p" + std::to_string(i);
    center.add(request(id, "body of " + id));
  }
  // The damage test later expects settings() to read this denied status back from the damaged
  // file.
  center.setAuthorizationStatus(UNAuthorizationStatus::denied);
  EXPECT_EQ(center.pendingRequestIdentifiers().size(), 30u);
}

// Overwrites the first `text` found in page `page` (1-based, 4096 bytes) of `file` with `with`.
void patchPage(const std::filesystem::path& file, std::int64_t page, const std::string& text,
               const std::string& with) {
  // Reads one page, finds the first offset of text in it, and writes with at that offset. For
  // example, page 3 with a match at byte 100 writes at 2*4096+100 = 8292.
  std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
  std::string content(4096, '\0');
  bytes.seekg((page - 1) * 4096);
  bytes.read(content.data(), 4096);
  const auto at = content.find(text);
  ASSERT_NE(at, std::string::npos) << text << " in page " << page;
  bytes.seekp((page - 1) * 4096 + static_cast<std::streamoff>(at));
  bytes.write(with.data(), static_cast<std::streamsize>(with.size()));
}

// The centre's settings share its file with the pending requests. A damaged index there is
// repaired, and a damage that cannot be repaired leaves the file where it is: the settings'
// integrity check never moves the pending requests aside.
TEST(NotificationCenter, DamageInTheFileNeverMovesThePendingRequestsAside) {
  struct Case {
    const char* name;
    // Damages the file and says which page: the identifier index's root or a page of the table.
    std::function<void(platform::SQLiteDatabase&)> damage;
    std::size_t pending;  // listed afterwards; 0: the listing fails, saying so
  };
  // Looks up the root page number of a table or index in sqlite_master, or gives -1 if the name is
  // absent.
  auto rootPage = [](platform::SQLiteDatabase& db, const char* name) {
    auto query = db.prepare("SELECT rootpage FROM sqlite_master WHERE name = ?1");
    query->bindText(1, name);
    return query->step() == platform::SQLiteStatement::Step::row ? query->columnInt64(0) : -1;
  };
  const Case cases[] = {
      {"an index entry renamed: repaired",
       [&](platform::SQLiteDatabase& db) {
         // Renaming p17 to q17 in the unique index's root page leaves the index out of step with
         // the table. This case expects all 30 requests to be listed afterward.
         patchPage(centerFile(), rootPage(db, "sqlite_autoindex_pending_requests_1"), "p17", "q17");
       },
       30},
      {"a table page spoilt: left in place",
       [&](platform::SQLiteDatabase& db) {
         // The page that holds the defaults' table is left alone; spoil the header of a page
         // of requests.
         std::ifstream in(centerFile(), std::ios::binary);
         std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
         const auto at = all.find("body of p5");
         ASSERT_NE(at, std::string::npos);
         // Pages count from 1, so an offset of 5000 lies in page 2.
         const auto page = static_cast<std::int64_t>(at / 4096) + 1;
         ASSERT_NE(page, rootPage(db, "defaults"));
         std::fstream bytes(centerFile(), std::ios::in | std::ios::out | std::ios::binary);
         bytes.seekp((page - 1) * 4096);
         // Eight 0xff bytes overwrite the start of that page.
         bytes.write("\xff\xff\xff\xff\xff\xff\xff\xff", 8);
       },
       0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::testing::TempHome home;
    // The sibling fills this home's file with 30 requests and a denied status, and must exit with
    // 0 before any damage is done.
    ASSERT_EQ(
        platform::testing::SiblingProcess("NotificationCenter.SiblingSchedulesThirty", "scheduler")
            .wait(),
        0);
    {
      // Everything into the main file, so the damage is what every reader sees.
      auto db = platform::SQLiteDatabase::open(centerFile(), {.readOnly = false});
      ASSERT_TRUE(db);
      // The checkpoint moves the log into the main file and truncates the log, so the patched
      // pages are not later replaced by newer copies kept in the log.
      ASSERT_TRUE(db->execute("PRAGMA wal_checkpoint(TRUNCATE)"));
      c.damage(*db);
    }
    // In both cases the settings come back denied, so reading them works despite the damage.
    EXPECT_EQ(settings().authorizationStatus, UNAuthorizationStatus::denied);
    const auto [requests, error] = pendingOrError();
    EXPECT_EQ(requests.size(), c.pending);
    EXPECT_EQ(error.has_value(), c.pending == 0);
    // No copy of the file may be moved beside it under a .damaged name.
    EXPECT_FALSE(std::filesystem::exists(centerFile().string() + ".damaged"));
  }
}

// The application object lives next door: URL answers and remote-notification registration.
class TokenCatcher final : public platform::UIApplicationDelegate {
 public:
  // Set by whichever delegate callback fires; registerOnce clears it and error before each
  // registration.
  std::optional<platform::Data> token;
  std::optional<platform::Error> error;
  void didRegisterForRemoteNotificationsWithDeviceToken(platform::UIApplication&,
                                                        const platform::Data& t) override {
    token = t;
  }
  void didFailToRegisterForRemoteNotificationsWithError(platform::UIApplication&,
                                                        const platform::Error& e) override {
    error = e;
  }
};

// The notification settings URL opens by default, and an unknown scheme can neither be opened nor
// opens. setURLAnswer forces the outcome for a scheme: with fails, canOpenURL is true but the open
// fails. The completion runs on the main thread in every case.
TEST(Application, OpensURLsAsTheSimulatorAnswers) {
  platform::testing::TempHome home;
  auto& app = platform::UIApplication::shared();
  using Answer = platform::UIApplication::URLAnswer;
  struct Case {
    const char* url;
    std::optional<Answer> answer;
    bool canOpen, opens;
  };
  const Case cases[] = {
      {platform::UIApplication::openNotificationSettingsURLString, std::nullopt, true, true},
      {"other://x", std::nullopt, false, false},
      {"app-settings://settings", Answer::fails, true, false},
      {"app-settings://settings", Answer::cannotOpen, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto url = platform::URL::string(c.url);
    ASSERT_TRUE(url);
    app.setURLAnswer(url->scheme(), c.answer);
    EXPECT_EQ(app.canOpenURL(*url), c.canOpen);
    std::optional<bool> opened;
    bool onMain = false;
    app.open(*url, {}, [&](bool ok) {
      opened = ok;
      onMain = platform::isMainThread();
    });
    ASSERT_TRUE(platform::RunLoop::runMainUntil([&] { return opened.has_value(); }, 5s));
    EXPECT_EQ(*opened, c.opens);
    EXPECT_TRUE(onMain);
    // Clears the forced answer, so the next case for the same scheme starts from its own setting
    // only.
    app.setURLAnswer(url->scheme(), std::nullopt);
  }
}

// Without a profile entry, the token is 32 bytes and stays the same on a second registration. A
// profile deviceToken of hex text 00ff10 becomes the bytes 00 ff 10, and a registration setting of
// fail sends an error instead of a token.
TEST(Application, RemoteNotificationRegistrationHandsATokenToTheDelegate) {
  platform::testing::TempHome home;
  auto catcher = std::make_shared<TokenCatcher>();
  auto& app = platform::UIApplication::shared();
  app.setDelegate(catcher);
  auto registerOnce = [&] {
    catcher->token.reset();
    catcher->error.reset();
    app.registerForRemoteNotifications();
    EXPECT_TRUE(platform::RunLoop::runMainUntil(
        [&] { return catcher->token.has_value() || catcher->error.has_value(); }, 5s));
  };
  registerOnce();
  ASSERT_TRUE(catcher->token);
  EXPECT_EQ(catcher->token->size(), 32u);
  const auto first = *catcher->token;
  registerOnce();
  EXPECT_EQ(catcher->token, first);  // stable for the app and home

  platform::DeviceProfile profile;
  // setCurrent is called again after each change to raw, so the new entries reach the next
  // registration.
  profile.raw.set("deviceToken", "00ff10");
  platform::DeviceProfile::setCurrent(profile);
  registerOnce();
  EXPECT_EQ(catcher->token, (platform::Data{0x00, 0xff, 0x10}));
  profile.raw.set("remoteNotificationRegistration", "fail");
  platform::DeviceProfile::setCurrent(profile);
  registerOnce();
  EXPECT_TRUE(catcher->error);
  platform::DeviceProfile::setCurrent(std::nullopt);
  // Clears the delegate, so the catcher, which belongs to this test alone, is not called by later
  // tests.
  app.setDelegate({});
}

}  // namespace
