// Local notifications: adding the 21-request form of a definition and pruning 1,000 pending
// requests, against the same rows written straight with SQLite, one transaction each.
//
// usage: local_push_bench [--runs N] [--results FILE]
// Both sides use a file of the same schema and settings (WAL, full sync) in the same folder. The
// anchor writes the rows our store wrote (captured from its file): for the 21-request form,
// 21 single-statement transactions; for pruning, it reads every row and deletes the rows our
// pruning removed in one transaction. Prints the medians and appends
// "name\tours\tanchor\tunit\ttarget\tanchor name" rows to the results file.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "OrvantaPushKit/local_push_model.h"
#include "OrvantaPushKit/ov_push.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/file_manager.h"
#include "platform/usernotifications/notification_center.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// identifier, request, user_info
struct Row {
  std::string identifier, request, userInfo;
};
using Rows = std::vector<Row>;

constexpr int kPending = 1000;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A raw SQLite connection for the anchor and for restoring rows; exits on any failure.
class Raw {
 public:
  explicit Raw(const fs::path& file) {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) fail("open");
    sqlite3_busy_timeout(db_, 5000);
    exec(
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
        "CREATE TABLE IF NOT EXISTS pending_requests("
        "  position INTEGER PRIMARY KEY AUTOINCREMENT,"
        "  identifier TEXT NOT NULL UNIQUE,"
        "  request TEXT NOT NULL,"
        "  user_info TEXT NOT NULL);");
  }
  ~Raw() { sqlite3_close_v2(db_); }
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;

  void exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(sql);
  }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) fail(sql);
    return statement;
  }
  Rows rows() {
    sqlite3_stmt* select =
        prepare("SELECT identifier, request, user_info FROM pending_requests ORDER BY position");
    Rows out;
    auto text = [&](int column) {
      return std::string(reinterpret_cast<const char*>(sqlite3_column_text(select, column)),
                         static_cast<std::size_t>(sqlite3_column_bytes(select, column)));
    };
    while (sqlite3_step(select) == SQLITE_ROW) out.push_back(Row{text(0), text(1), text(2)});
    sqlite3_finalize(select);
    return out;
  }
  // Each row in its own transaction (one autocommitted statement), as the store adds them.
  void replaceEach(const Rows& rows) {
    sqlite3_stmt* insert =
        prepare("REPLACE INTO pending_requests(identifier, request, user_info) VALUES(?1, ?2, ?3)");
    for (const auto& row : rows) {
      bind(insert, 1, row.identifier);
      bind(insert, 2, row.request);
      bind(insert, 3, row.userInfo);
      if (sqlite3_step(insert) != SQLITE_DONE) fail("insert");
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
  }
  // The table holds exactly `rows`, written in one transaction.
  void restore(const Rows& rows) {
    exec("BEGIN IMMEDIATE; DELETE FROM pending_requests;");
    replaceEach(rows);
    exec("COMMIT");
  }
  void deleteInOne(const std::vector<std::string>& identifiers) {
    sqlite3_stmt* erase = prepare("DELETE FROM pending_requests WHERE identifier = ?1");
    exec("BEGIN IMMEDIATE");
    for (const auto& identifier : identifiers) {
      sqlite3_bind_text(erase, 1, identifier.data(), static_cast<int>(identifier.size()),
                        SQLITE_STATIC);
      if (sqlite3_step(erase) != SQLITE_DONE) fail("delete");
      sqlite3_reset(erase);
    }
    exec("COMMIT");
    sqlite3_finalize(erase);
  }

 private:
  static void bind(sqlite3_stmt* statement, int index, const std::string& text) {
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  }
  [[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "local_push_bench: sqlite %s: %s\n", what, sqlite3_errmsg(db_));
    std::exit(1);
  }
  sqlite3* db_ = nullptr;
};

pushkit::LocalPushModel definition(const std::string& id, std::int64_t alarmSeconds, bool isRepeat,
                                   std::int64_t disturbType) {
  pushkit::LocalPushModel model;
  model.setId(id);
  model.setAlarmTime(alarmSeconds * 1000);
  model.setIsRepeat(isRepeat);
  model.setRepeatInterval(86400000);
  model.setDisturbType(disturbType);
  model.setExtensionMessage({{"screen", "daily"}, {"source", "bench"}});
  for (const char* key : {"a", "b"}) {
    auto variant = std::make_shared<pushkit::LocalPushConentModel>();
    variant->setTitle(std::string("Daily Challenge ") + key);
    variant->setContent("Today's challenge is ready: keep your streak alive");
    variant->setSound("chime.caf");
    model.contentMap()[key] = variant;
  }
  return model;
}

int run(int argc, char** argv) {
  std::string results;
  int runs = 15;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--runs") {
      runs = std::max(1, std::atoi(argv[i + 1]));
    } else if (arg == "--results") {
      results = argv[i + 1];
    } else {
      std::fprintf(stderr, "usage: local_push_bench [--runs N] [--results FILE]\n");
      return 2;
    }
  }

  char homeTemplate[] = "/tmp/local-push-bench-XXXXXX";
  if (!mkdtemp(homeTemplate)) return 1;
  const fs::path home = homeTemplate;
  setenv("PLATFORM_HOME", home.c_str(), 1);
  fs::create_directories(home / "Bundle");
  std::ofstream(home / "Bundle" / "Info.json") << R"({"CFBundleIdentifier":"com.orvanta.bench"})";
  platform::Bundle::setMain(home / "Bundle");
  const fs::path store = platform::FileManager::defaultManager().applicationDirectory() /
                         "Library" / "Notifications" / "center.sqlite";
  Raw anchor(home / "anchor.sqlite");

  auto& center = platform::UNUserNotificationCenter::current();
  std::mutex mutex;
  std::condition_variable removed;
  std::vector<std::string> lastRemoval;
  bool removalSeen = false;
  center.setPendingRemovalObserver(
      [&](const std::vector<std::string>& identifiers, const std::optional<platform::Error>&) {
        std::lock_guard lock(mutex);
        lastRemoval = identifiers;
        removalSeen = true;
        removed.notify_all();
      });

  pushkit::OVPush push;
  const auto now = static_cast<std::int64_t>(platform::Clock::now());
  platform::Clock::setNow(static_cast<double>(now));

  // ---- adding the 21-request form: tomorrow at this time, rule 1, so all 21 are added ----
  const auto streak = definition("streak", now + 86400, true, 1);
  push.addLocalPush(streak);
  Raw ours(store);
  const Rows streakRows = ours.rows();
  if (streakRows.size() != 21) {
    std::fprintf(stderr, "local_push_bench: %zu requests instead of 21\n", streakRows.size());
    return 1;
  }
  std::vector<double> addOurs, addAnchor;
  // Two warm-up rounds; the order alternates so neither side always follows the other's sync.
  for (int round = -2; round < runs; ++round) {
    double oursMs = 0, anchorMs = 0;
    for (int side = 0; side < 2; ++side) {
      const auto start = Clock::now();
      if ((side + round) % 2 == 0) {
        push.addLocalPush(streak);
        oursMs = since(start);
      } else {
        anchor.replaceEach(streakRows);
        anchorMs = since(start);
      }
    }
    if (round >= 0) {
      addOurs.push_back(oursMs);
      addAnchor.push_back(anchorMs);
    }
  }

  // ---- pruning 1,000 pending one-shot requests, a third of them forbidden now ----
  // Scheduled two days earlier, so their rules let them in; rules 0, 1, 2 in turn, fire times
  // spread over the next four days.
  center.removeAllPendingNotificationRequests();
  platform::Clock::setNow(static_cast<double>(now - 2 * 86400));
  for (int i = 0; i < kPending; ++i) {
    push.addLocalPush(
        definition("p" + std::to_string(i), now + 300 + (i % 96) * 3600, false, i % 3));
  }
  platform::Clock::setNow(static_cast<double>(now));
  const Rows pendingRows = ours.rows();
  if (pendingRows.size() != static_cast<std::size_t>(kPending)) {
    std::fprintf(stderr, "local_push_bench: %zu pending instead of %d\n", pendingRows.size(),
                 kPending);
    return 1;
  }
  // What pruning removes now, for an anchor round that runs before any of ours.
  std::vector<std::string> expectedRemovals;
  {
    ours.restore(pendingRows);
    std::unique_lock lock(mutex);
    removalSeen = false;
    lock.unlock();
    push.removeDisturbPush();
    lock.lock();
    removed.wait(lock, [&] { return removalSeen; });
    expectedRemovals = lastRemoval;
  }
  std::vector<double> pruneOurs, pruneAnchor;
  std::vector<std::string> identifiers;  // what our pruning removed; the anchor removes the same
  for (int round = -2; round < runs; ++round) {
    double oursMs = 0, anchorMs = 0;
    for (int side = 0; side < 2; ++side) {
      if ((side + round) % 2 == 0) {
        ours.restore(pendingRows);
        {
          std::lock_guard lock(mutex);
          removalSeen = false;
        }
        const auto start = Clock::now();
        push.removeDisturbPush();
        std::unique_lock lock(mutex);
        removed.wait(lock, [&] { return removalSeen; });
        oursMs = since(start);
        identifiers = lastRemoval;
      } else {
        anchor.restore(pendingRows);
        const auto start = Clock::now();
        const Rows read = anchor.rows();
        anchor.deleteInOne(identifiers.empty() ? expectedRemovals : identifiers);
        anchorMs = since(start);
        if (read.size() != pendingRows.size()) return 1;
      }
    }
    if (round >= 0) {
      pruneOurs.push_back(oursMs);
      pruneAnchor.push_back(anchorMs);
    }
  }
  const std::size_t removedCount = identifiers.size();
  center.setPendingRemovalObserver(nullptr);
  fs::remove_all(home);

  const double add = median(addOurs), addRaw = median(addAnchor);
  const double prune = median(pruneOurs), pruneRaw = median(pruneAnchor);
  std::printf("addLocalPush, 21 requests: ours %.2f ms, sqlite3 %.2f ms, ratio %.3f\n", add, addRaw,
              add / addRaw);
  std::printf(
      "removeDisturbPush, %d pending (%zu removed): ours %.2f ms, sqlite3 %.2f ms, ratio %.3f\n",
      kPending, removedCount, prune, pruneRaw, prune / pruneRaw);
  if (!results.empty()) {
    std::ofstream out(results, std::ios::app);
    out << "push: addLocalPush, 21-day form (median of " << runs << ")\t" << add << "\t" << addRaw
        << "\tms\t1.50\tsqlite3: the same 21 rows, one transaction each\n";
    out << "push: removeDisturbPush, 1,000 pending (median of " << runs << ")\t" << prune << "\t"
        << pruneRaw
        << "\tms\t1.50\tsqlite3: read the rows, delete the same ones in one transaction\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "local_push_bench: %s\n", error.what());
    return 1;
  }
}
