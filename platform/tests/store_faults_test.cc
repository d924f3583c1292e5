// The pending-request store and user defaults with failures injected under them, as SQLite's own
// suite does: a file layer that fails the Nth write or sync (once, or from then on, as a full
// disk does) and an allocator that fails the Nth allocation, for every N an operation reaches.
// After each run every row stored before must still read, a reported success must be the whole
// change, and the same objects must work again once the faults stop.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/user_defaults.h"
#include "platform/oslog/os_log.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"
#include "platform/testing/sqlite_faults.h"
#include "platform/testing/temp_home.h"
#include "platform/usernotifications/pending_request_store.h"

namespace {

namespace fs = std::filesystem;
using platform::PendingRequestStore;
using platform::UNNotificationRequest;
using platform::UserDefaults;
using platform::Value;
using platform::testing::Countdown;
using platform::testing::gFileFaults;
using platform::testing::gMemoryFaults;
using platform::testing::installFaults;

// ---- the stores' file ----

// What a file holds, read with a connection of its own: each request row and each defaults entry
// as text. Nothing when the file does not read.
struct FileState {
  std::vector<std::string> pending, defaults;
  friend bool operator==(const FileState&, const FileState&) = default;
};

std::optional<FileState> stateOf(const fs::path& file) {
  auto db = platform::SQLiteDatabase::open(file, {.readOnly = false});
  if (!db) return std::nullopt;
  FileState state;
  const std::pair<const char*, std::vector<std::string>*> queries[] = {
      {"SELECT identifier || ' ' || request || ' ' || user_info FROM pending_requests "
       "ORDER BY position",
       &state.pending},
      {"SELECT key || ' ' || kind || ' ' || quote(value) FROM defaults ORDER BY key",
       &state.defaults}};
  for (const auto& [sql, rows] : queries) {
    auto query = db->prepare(sql);
    if (!query) return std::nullopt;
    platform::SQLiteStatement::Step step;
    while ((step = query->step()) == platform::SQLiteStatement::Step::row) {
      rows->emplace_back(query->columnText(0).value_or(""));
    }
    if (step == platform::SQLiteStatement::Step::error) return std::nullopt;
  }
  return state;
}

std::string describe(const std::optional<FileState>& state) {
  if (!state) return "(unreadable)";
  std::string out;
  for (const auto& row : state->pending) out += "  request " + row.substr(0, 60) + "\n";
  for (const auto& row : state->defaults) out += "  default " + row + "\n";
  return out;
}

UNNotificationRequest request(const std::string& identifier, const std::string& body) {
  auto content = std::make_shared<platform::UNMutableNotificationContent>();
  content->setBody(body);
  content->setUserInfo({{"vmr_id", identifier}, {"vmr_disturb_type", 1}});
  return UNNotificationRequest(identifier, content,
                               std::make_shared<platform::UNCalendarNotificationTrigger>(
                                   platform::DateComponents{.hour = 9, .minute = 30}, true));
}

// The objects of one run on the file, made on first use (after the faults are armed, so that
// their opening counts too).
class Stores {
 public:
  explicit Stores(fs::path file) : file_(std::move(file)) {}
  PendingRequestStore& pending() {
    if (!pending_) pending_ = PendingRequestStore::makeDetached(file_);
    return *pending_;
  }
  UserDefaults& defaults() {
    if (!defaults_) defaults_ = UserDefaults::makeDetached(file_);
    return *defaults_;
  }

 private:
  fs::path file_;
  std::unique_ptr<PendingRequestStore> pending_;
  std::unique_ptr<UserDefaults> defaults_;
};

// What an operation said: success, or the failure it reported. `wrong` marks an answer given as
// a success that is not what the file holds.
struct Outcome {
  bool ok = false;
  bool wrong = false;
};

// Logged failures of user defaults (their reads report nothing else).
std::atomic<int> gDefaultsFailuresLogged{0};

Outcome reported(bool ok) { return Outcome{ok, false}; }

struct Operation {
  const char* name;
  std::function<Outcome(Stores&)> run;
};

const std::vector<Operation>& operations() {
  static const std::vector<Operation> all = {
      {"add a request",
       [](Stores& s) { return reported(s.pending().add(request("new", "a new one"))); }},
      {"replace a request",
       [](Stores& s) { return reported(s.pending().add(request("p2", "replaced"))); }},
      {"remove requests by identifier",
       [](Stores& s) {
         return reported(s.pending().remove({"p1", "p3", "absent"}));
       }},
      {"remove requests as read",
       [](Stores& s) {
         auto read = s.pending().requests();
         if (!read) return reported(false);
         std::vector<UNNotificationRequest> chosen;
         for (const auto& r : *read) {
           if (r.identifier() == "p0" || r.identifier() == "p4") chosen.push_back(r);
         }
         return reported(s.pending().removeUnchanged(chosen));
       }},
      {"remove every request", [](Stores& s) { return reported(s.pending().removeAll()); }},
      {"list the requests",
       [](Stores& s) {
         auto read = s.pending().requests();
         if (!read) return reported(false);
         bool whole = read->size() == 5;
         for (std::size_t i = 0; whole && i < read->size(); ++i) {
           const std::string id = "p" + std::to_string(i);
           whole = (*read)[i].identifier() == id && (*read)[i].content().body() == "body " + id;
         }
         return Outcome{true, !whole};
       }},
      {"list the identifiers",
       [](Stores& s) {
         auto read = s.pending().identifiers();
         if (!read) return reported(false);
         return Outcome{true, *read != std::vector<std::string>{"p0", "p1", "p2", "p3", "p4"}};
       }},
      {"set a new default",
       [](Stores& s) {
         return reported(
             s.defaults().set(Value(platform::Dictionary{{"streak", 4}, {"name", "x"}}), "new"));
       }},
      {"replace a default", [](Stores& s) { return reported(s.defaults().set(Value(7), "k1")); }},
      {"remove a default", [](Stores& s) { return reported(s.defaults().removeObject("k2")); }},
      {"read a default",
       [](Stores& s) {
         const int before = gDefaultsFailuresLogged;
         auto value = s.defaults().object("k1");
         if (value) return Outcome{true, *value != Value("one")};
         platform::OSLog::flush();
         return Outcome{false, gDefaultsFailuresLogged == before};  // absent, and nothing said
       }},
  };
  return all;
}

class StoreFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    installFaults();
    platform::OSLog::setCaptureHook([](const platform::OSLogEntry& entry) {
      if (entry.category == "UserDefaults" && entry.type == platform::OSLogType::error) {
        ++gDefaultsFailuresLogged;
      }
    });
    // Thousands of runs each sync their file: in memory when the machine offers a folder there.
    std::string folder = "/dev/shm/store-faults-XXXXXX";
    folder_ = ::mkdtemp(folder.data()) ? fs::path(folder) : home_.path();
    // The file both stores share, as the notification centre's does: five requests and three
    // defaults, everything in the main file.
    base_ = folder_ / "base.sqlite";
    {
      Stores stores(base_);
      for (int i = 0; i < 5; ++i) {
        const std::string id = "p" + std::to_string(i);
        ASSERT_TRUE(stores.pending().add(request(id, "body " + id)));
      }
      ASSERT_TRUE(stores.defaults().set(Value("one"), "k1"));
      ASSERT_TRUE(stores.defaults().set(Value(2), "k2"));
      ASSERT_TRUE(stores.defaults().set(Value(platform::Data{3, 3, 3}), "k3"));
    }
    auto state = stateOf(base_);
    ASSERT_TRUE(state);
    before_ = *state;
  }
  void TearDown() override {
    platform::OSLog::setCaptureHook(nullptr);
    if (folder_ != home_.path()) fs::remove_all(folder_);
  }

  // A fresh copy of the base file to run on.
  fs::path copy() {
    const fs::path file = folder_ / "run.sqlite";
    for (const char* suffix : {"", "-wal", "-shm", "-journal", ".damaged", ".damaged-wal"}) {
      fs::remove(file.string() + suffix);
    }
    fs::copy_file(base_, file);
    return file;
  }

  // Runs `operation` once on a fresh copy with `countdown` failing its `failAt`th event (0: none),
  // checks what the file holds, then runs it again without faults on the same objects. Returns
  // the events the faulted run counted.
  long runOnce(const Operation& operation, Countdown& countdown, long failAt, bool persistent,
               const std::optional<FileState>& after) {
    const fs::path file = copy();
    long counted = 0;
    {
      Stores stores(file);
      countdown.arm(failAt, persistent);
      const Outcome outcome = operation.run(stores);
      counted = countdown.disarm();
      const auto state = stateOf(file);
      if (after) {
        EXPECT_FALSE(outcome.wrong) << "an answer given as a success is not what the file holds";
        EXPECT_TRUE(state == before_ || state == *after)
            << "rows stored before are lost or changed:\n"
            << describe(state);
        if (outcome.ok) {
          EXPECT_TRUE(state == *after) << "reported done, but the change is not whole:\n"
                                       << describe(state);
        }
        // The same objects work again once the faults stop.
        EXPECT_TRUE(operation.run(stores).ok) << "the objects did not recover";
        EXPECT_TRUE(stateOf(file) == *after) << describe(stateOf(file));
      }
    }
    if (after) {
      EXPECT_TRUE(stateOf(file) == *after) << "closing lost a change";
    }
    EXPECT_FALSE(fs::exists(file.string() + ".damaged")) << "the file was moved aside";
    return counted;
  }

  // Runs `operation` with every one of its events of `countdown`'s kind failing in turn.
  void runWithEveryFault(const Operation& operation, Countdown& countdown, bool persistent) {
    // A clean run: what the operation makes of the file, and how many events it has.
    std::optional<FileState> after;
    long events = 0;
    {
      const fs::path file = copy();
      {
        Stores stores(file);
        countdown.arm(0, false);
        const Outcome outcome = operation.run(stores);
        events = countdown.disarm();
        ASSERT_TRUE(outcome.ok && !outcome.wrong);
      }
      after = stateOf(file);
      ASSERT_TRUE(after);
    }
    for (long n = 1; n <= events; ++n) {
      SCOPED_TRACE("event " + std::to_string(n) + " of " + std::to_string(events) + " fails" +
                   (persistent ? ", and every one after it" : ""));
      runOnce(operation, countdown, n, persistent, after);
      if (HasFailure()) return;  // the first failing event says enough
    }
  }

  platform::testing::TempHome home_;
  fs::path folder_, base_;
  FileState before_;
};

TEST_F(StoreFaults, FailingWritesAndSyncsLoseNothingAndAreReported) {
  for (const auto& operation : operations()) {
    for (bool persistent : {false, true}) {
      SCOPED_TRACE(operation.name);
      runWithEveryFault(operation, gFileFaults, persistent);
      if (HasFailure()) return;
    }
  }
}

TEST_F(StoreFaults, FailingAllocationsLoseNothingAndAreReported) {
  for (const auto& operation : operations()) {
    SCOPED_TRACE(operation.name);
    runWithEveryFault(operation, gMemoryFaults, false);
    if (HasFailure()) return;
  }
}

}  // namespace
