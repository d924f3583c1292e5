// host-app-push's local-notification commands, run as the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/foundation/json.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/testing/subprocess.h"
#include "platform/testing/temp_home.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::runProgram;

// Runs the built program against a fresh temporary home and reads its output. Each test starts
// with an empty store.
class HostAppPushTest : public ::testing::Test {
 protected:
  // A fixed clock at 10:00 UTC and the UTC zone make each expected fire date follow from the alarm
  // times alone.
  platform::testing::ProgramResult run(const std::vector<std::string>& args) {
    return runProgram(
        HOST_APP_PUSH, args, "",
        {"PLATFORM_HOME=" + home_.string(), "PLATFORM_NOW=2026-03-27T10:00:00Z", "TZ=UTC"});
  }
  // Overwrites any earlier file of that name, so a loop can reuse one definition file for every
  // case.
  fs::path write(const std::string& name, const std::string& text) {
    std::ofstream(home_ / name) << text;
    return home_ / name;
  }
  // The pending requests as `pending` prints them.
  platform::Array pending() {
    auto result = run({"pending"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Output that is not a JSON array gives an empty list, so a broken listing shows up as a size
    // mismatch instead of a crash.
    auto parsed = platform::JSONSerialization::jsonObject(result.out);
    return parsed && parsed->asArray() ? *parsed->asArray() : platform::Array{};
  }

  platform::testing::TempHome temp_;
  const fs::path& home_ = temp_.path();
};

TEST_F(HostAppPushTest, BadDefinitionsScheduleNothingAndSayWhy) {
  ::mkfifo((home_ / "fifo").c_str(), 0600);
  fs::create_directories(home_ / "folder");
  struct Case {
    std::string file;
    const char* says;
  };
  const Case cases[] = {
      {(home_ / "missing.json").string(), "no such file"},
      {write("broken.json", R"({"id":"x","contentMap":{)").string(), "not valid JSON"},
      {write("list.json", R"([{"id":"x"}])").string(), "a definition is a JSON object"},
      {(home_ / "folder").string(), "not a regular file"},
      {(home_ / "fifo").string(), "not a regular file"},
  };
  // Every bad file must exit 2 with its own cause. SCOPED_TRACE tags each failure with the file's
  // path.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto result = run({"schedule", c.file});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
  }
  // No failed run may leave a request behind in the store.
  EXPECT_TRUE(pending().empty());
  // schedule without FILE and an unknown subcommand are command-line errors, and each exits 2.
  EXPECT_EQ(run({"schedule"}).exitCode, 2);
  EXPECT_EQ(run({"unknown"}).exitCode, 2);
}

TEST_F(HostAppPushTest, ScheduleListRemoveAndPrune) {
  // 1774602000000 is 7200000 ms, two hours, before streak's 11:00, so daily is set for 09:00. That
  // time has already passed at 10:00, so its first fire is the next day at 09:00, and it then
  // repeats every 86400000 ms.
  auto daily = write("daily.json", R"({"id":"daily","alarmTime":1774602000000,"isRepeat":true,
      "repeatInterval":86400000,"contentMap":{"a":{"title":"T","content":"B"}}})");
  // 2026-03-27T11:00Z: later today, so rule 1 leaves day 0 out.
  auto streak = write("streak.json", R"({"id":"streak","alarmTime":1774609200000,"isRepeat":true,
      "disturbType":1,"contentMap":{"a":{"title":"S","content":"Keep it"}}})");
  ASSERT_EQ(run({"schedule", daily.string()}).exitCode, 0);
  // An explicit --home must reach the same store that PLATFORM_HOME points to, because the listing
  // below finds both definitions.
  auto scheduled = run({"--home", home_.string(), "schedule", streak.string()});
  ASSERT_EQ(scheduled.exitCode, 0) << scheduled.err;
  // streak has no repeatInterval but does have disturbType 1, and it is stored as numbered one-off
  // requests (streak1, streak2 and so on). With daily that makes 21, so there are 20 of them.
  EXPECT_NE(scheduled.out.find("streak1 streak2"), std::string::npos) << scheduled.out;

  auto requests = pending();
  // daily, scheduled first and firing first, leads the list, and streak1 follows.
  ASSERT_EQ(requests.size(), 21u);
  const platform::Value& first = requests[0];
  EXPECT_EQ(*first["identifier"], platform::Value("daily"));
  EXPECT_EQ(*first["nextFireDate"], platform::Value("2026-03-28T09:00:00Z"));
  EXPECT_EQ(*first["repeats"], platform::Value(true));
  EXPECT_EQ(*first["title"], platform::Value("T"));
  EXPECT_EQ(*first["body"], platform::Value("B"));
  // The definition's id travels in userInfo under vmr_id, even though the identifier may be a
  // numbered one.
  EXPECT_EQ(*(*first["userInfo"])["vmr_id"], platform::Value("daily"));
  EXPECT_EQ(*requests[1]["identifier"], platform::Value("streak1"));
  EXPECT_EQ(*requests[1]["nextFireDate"], platform::Value("2026-03-28T11:00:00Z"));
  EXPECT_EQ(*requests[1]["repeats"], platform::Value(false));

  // The definition id "streak" matches no pending identifier, so the removal fails with 1. Only a
  // generated identifier such as streak20 removes anything.
  EXPECT_EQ(run({"remove", "streak"}).exitCode, 1);
  EXPECT_EQ(run({"remove", "streak20"}).exitCode, 0);
  EXPECT_EQ(pending().size(), 20u);
  // After that one removal prune finds nothing to drop, and all 20 remaining requests stay.
  auto pruned = run({"prune"});
  EXPECT_EQ(pruned.exitCode, 0);
  EXPECT_NE(pruned.out.find("nothing to remove"), std::string::npos) << pruned.out;
  EXPECT_EQ(pending().size(), 20u);
}

// A definition the kit reads otherwise than it is written gets one warning per field, saying
// what the kit uses instead; the kit still schedules what it read.
TEST_F(HostAppPushTest, BrokenDefinitionsWarnPerFieldWhatIsUsedInstead) {
  struct Case {
    const char* definition;
    std::vector<const char*> warnings;
    int exitCode;
  };
  // Each case lists every warning expected on stderr, and an empty list means stderr must stay
  // empty. Only "far", whose alarm time is the largest signed 64-bit value, fails to schedule, and
  // it exits 2.
  const Case cases[] = {
      {R"({"id":"a","alarmTime":"tomorrow","contentMap":{"c":{}}})",
       {"alarmTime: \"tomorrow\" is not a 64-bit whole number of milliseconds since 1970; used 0 "
        "(1970-01-01T00:00:00Z)"},
       0},
      {"{}",
       {"id: missing; used \"void\"", "alarmTime: missing; used 0 (1970-01-01T00:00:00Z)",
        "contentMap: missing; nothing is scheduled"},
       0},
      {R"({"id":"b","alarmTime":1774605600000,"isRepeat":true,"repeatInterval":12345,
          "contentMap":{"c":{}}})",
       {"repeatInterval: 12345 is not a day (86400000), a week (604800000) or a month of "
        "milliseconds; the request repeats daily"},
       0},
      {R"({"id":"c","alarmTime":1774605600000,"disturbType":99,"contentMap":{"c":{}}})",
       {"disturbType: 99 is no do-not-disturb rule (0, 1 or 2); no rule applies"},
       0},
      {R"({"id":"d","alarmTime":1774605600000,"interruptionLevel":"loud","contentMap":{"c":{}}})",
       {"interruptionLevel: \"loud\" is not 1 or 2; used 1 (active)"},
       0},
      {R"({"id":"e","alarmTime":1774605600000,"contentMap":{"c":{"largeIcon":"nope"},"x":5},
          "alarmtime":1})",
       {"contentMap.c.largeIcon: the app's bundle has no image \"nope.png\"; the notification "
        "shows no image",
        "contentMap.x: 5 is not an object; left out",
        "alarmtime: not a key of a definition; ignored"},
       0},
      // Out of the calendar's reach: said as such, not as a do-not-disturb rule's doing.
      {R"({"id":"far","alarmTime":9223372036854775807,"contentMap":{"c":{}}})",
       {"\"far\" not scheduled: its alarm time lies outside the calendar"},
       2},
      {R"({"id":"fine","alarmTime":1774605600000,"contentMap":{"c":{"title":"T"}}})", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.definition);
    const auto result = run({"schedule", write("definition.json", c.definition).string()});
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    // Counting newlines checks that stderr holds one line per listed warning and nothing more.
    std::size_t lines = 0;
    for (char ch : result.err) lines += ch == '\n';
    EXPECT_EQ(lines, c.warnings.size()) << result.err;
    for (const char* warning : c.warnings) {
      EXPECT_NE(result.err.find(warning), std::string::npos) << warning << "\n" << result.err;
    }
    // Even when nothing is scheduled, stdout must not blame a do-not-disturb rule.
    EXPECT_EQ(result.out.find("do-not-disturb"), std::string::npos) << result.out;
  }
}

// A store that cannot be read or written makes each command say so and exit 1: nothing is
// reported removed or skipped that was not.
TEST_F(HostAppPushTest, StoreFailuresSayTheCauseAndExitOne) {
  // "keep" is pending; "dnd1" too, scheduled two days earlier, and forbidden by its rule now.
  auto keep = write("keep.json", R"({"id":"keep","alarmTime":1774800000000,
      "contentMap":{"a":{"title":"K"}}})");
  auto dnd = write("dnd.json", R"({"id":"dnd1","alarmTime":1774630800000,"disturbType":1,
      "contentMap":{"a":{"title":"D"}}})");
  auto more = write("more.json", R"({"id":"more","alarmTime":1774800000000,
      "contentMap":{"a":{"title":"M"}}})");
  ASSERT_EQ(run({"schedule", keep.string()}).exitCode, 0);
  // This one run uses a clock two days earlier, which is when dnd1 was accepted and stored.
  ASSERT_EQ(
      runProgram(HOST_APP_PUSH, {"schedule", dnd.string()}, "",
                 {"PLATFORM_HOME=" + home_.string(), "PLATFORM_NOW=2026-03-25T10:00:00Z", "TZ=UTC"})
          .exitCode,
      0);
  fs::path store;
  // The store's path under the home is not fixed here, so the walk finds center.sqlite wherever it
  // lies, and the last match wins.
  for (const auto& entry : fs::recursive_directory_iterator(home_)) {
    if (entry.path().filename() == "center.sqlite") store = entry.path();
  }
  ASSERT_FALSE(store.empty());

  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  {
    SCOPED_TRACE("another connection holds the write lock");
    // BEGIN IMMEDIATE takes the write lock and keeps it until the ROLLBACK below. Every command
    // that writes then meets "database is locked".
    auto holder = platform::SQLiteDatabase::open(store, {.readOnly = false});
    ASSERT_TRUE(holder && holder->execute("BEGIN IMMEDIATE"));
    const Case cases[] = {
        {{"remove", "keep"},
         "cannot remove \"keep\": The pending notification requests could "
         "not be removed: "},
        {{"prune"}, "cannot prune: The pending notification requests could not be removed: "},
        {{"schedule", more.string()},
         "cannot schedule \"more\": The notification request "
         "could not be stored: "},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.args.front());
      const auto result = run(c.args);
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
      EXPECT_NE(result.err.find("database is locked"), std::string::npos) << result.err;
      // A failed command must not print that anything was removed or skipped.
      EXPECT_EQ(result.out.find("removed"), std::string::npos) << result.out;
      EXPECT_EQ(result.out.find("do-not-disturb"), std::string::npos) << result.out;
    }
    // With the lock released, the listing reads both requests unchanged, which shows that the
    // failed commands altered nothing.
    holder->execute("ROLLBACK");
  }
  const auto requests = pending();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(*requests[0]["identifier"], platform::Value("keep"));
  EXPECT_EQ(*requests[1]["identifier"], platform::Value("dnd1"));

  {
    SCOPED_TRACE("the store's folder cannot be opened");
    const fs::path folder = store.parent_path();
    // Moving the folder aside and putting a regular file at its path makes opening the store fail
    // for every command, the read-only listing included.
    fs::rename(folder, folder.string() + ".aside");
    std::ofstream(folder) << "in the folder's place";
    const Case cases[] = {
        {{"pending"}, "cannot list the pending requests: "},
        {{"remove", "keep"}, "cannot list the pending requests: "},
        {{"prune"}, "cannot list the pending requests: "},
        {{"schedule", more.string()}, "cannot schedule \"more\": "},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.args.front());
      const auto result = run(c.args);
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
      // SQLite's own error text, with the file name, must reach the message.
      EXPECT_NE(result.err.find("center.sqlite: unable to open database file"), std::string::npos)
          << result.err;
      EXPECT_EQ(result.out.find("removed"), std::string::npos) << result.out;
      // pending must not print an empty list as if no requests existed.
      EXPECT_EQ(result.out.find("[]"), std::string::npos) << result.out;
    }
  }
}

// A trigger that never ends, left in the store's file by something else, never runs: schedule
// finishes and its request is pending.
TEST_F(HostAppPushTest, ATriggerLeftInTheStoreNeverHangsSchedule) {
  auto definition = write("d.json", R"({"id":"d","alarmTime":1774800000000,
      "contentMap":{"a":{"title":"T"}}})");
  ASSERT_EQ(run({"schedule", definition.string()}).exitCode, 0);
  fs::path store;
  for (const auto& entry : fs::recursive_directory_iterator(home_)) {
    if (entry.path().filename() == "center.sqlite") store = entry.path();
  }
  ASSERT_FALSE(store.empty());
  {
    auto db = platform::SQLiteDatabase::open(store, {.readOnly = false});
    // The recursive CTE has no stop condition, so the trigger would never end if an insert fired
    // it.
    ASSERT_TRUE(db &&
                db->execute("CREATE TRIGGER spin AFTER INSERT ON pending_requests BEGIN"
                            " SELECT count(*) FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL"
                            " SELECT i + 1 FROM n) SELECT i FROM n); END;"));
  }
  const auto result = runProgram(
      HOST_APP_PUSH, {"schedule", definition.string()}, "",
      {"PLATFORM_HOME=" + home_.string(), "PLATFORM_NOW=2026-03-27T10:00:00Z", "TZ=UTC"}, 30);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // The request is reported pending as "d", so the insert finished despite the trigger.
  EXPECT_NE(result.out.find("pending for \"d\": d"), std::string::npos) << result.out;
}

TEST_F(HostAppPushTest, WalkthroughPlaysTheWholeAppSideLife) {
  // With no subcommand the program plays the walkthrough. No clock is fixed here, so real time
  // passes and retry gaps can be measured.
  auto result = runProgram(HOST_APP_PUSH, {"--home", home_.string()}, "", {"TZ=UTC"}, 60);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::string& out = result.out;
  // Counts occurrences, overlapping ones included, since each search resumes one character after
  // the last hit.
  auto count = [&](const std::string& text) {
    std::size_t n = 0;
    for (auto at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("event  vmr_live_activity_permission [\"have_permission\": \"yes\""), 1u);
  EXPECT_EQ(count("event  vmr_app_start "), 1u);
  // One click on the local reminder and one on the remote notification.
  EXPECT_EQ(count("event  vmr_push_click "), 2u);
  EXPECT_EQ(count("\"type\": \"local\""), 2u);  // the event and its log line
  EXPECT_EQ(count("\"type\": \"online\""), 2u);
  EXPECT_EQ(count("event  vmr_live_activity_click [\"type\": \"daily_challenge\""), 1u);
  // One explicit didBecomeActive call, plus the two returns from the background.
  EXPECT_EQ(count("log    didBecomeActive"), 3u);
  EXPECT_NE(out.find("app    icon badge 0"), std::string::npos);
  // The failing endpoint: sent, then retried twice, 2 and 4 seconds apart (real time).
  EXPECT_EQ(count("[LastActivity] failure: HTTP 500, retry "), 3u);
  // The summary line comes after the line about the record being sent. Its two numbers follow
  // "retried " (8 characters) and "then " (5 characters).
  const auto retried = out.find("retried ", out.find("app    record sent at "));
  ASSERT_NE(retried, std::string::npos) << out;
  const double first = std::stod(out.substr(retried + 8));
  const double second = std::stod(out.substr(out.find("then ", retried) + 5));
  EXPECT_NEAR(first, 2.0, 0.5);
  EXPECT_NEAR(second, 4.0, 0.5);
  // The three live activities started by the walkthrough each end at once, without final content.
  EXPECT_EQ(count("(dismissal: immediate, no final content)"), 3u);
  EXPECT_EQ(count("启动令牌上报结果：old  pushToStartToken: "), 4u);
  // Tokens A, A, B, A give three registrations, because an A that repeats the one just before it
  // is not registered again.
  EXPECT_EQ(count("[Token] pushToStartToken register success: "), 3u);
  EXPECT_EQ(count("live_activity_token_register  accepted"), 3u);
  // The loopback backend marks every received request it refused as REFUSED, and none may be.
  EXPECT_EQ(count("REFUSED"), 0u);
  EXPECT_NE(out.find("walkthrough done"), std::string::npos);
}

TEST_F(HostAppPushTest, BadCommandLinesExitTwoNamingTheProblem) {
  const std::string file = write("a-file", "not a folder").string();
  const std::string missing = (home_ / "missing").string();
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // --home must name an existing folder. A path that runs through a regular file fails with the
  // system's "Not a directory".
  const Case cases[] = {
      {{"--home", file, "pending"}, "--home: '" + file + "' is not a folder"},
      {{"--home", file}, "--home: '" + file + "' is not a folder"},
      {{"--home", file + "/home", "schedule", file},
       "--home: '" + file + "/home' cannot be reached: Not a directory"},
      {{"--home", missing, "pending"}, "--home: '" + missing + "' does not exist"},
      {{"--home", missing, "remove", "x"}, "--home: '" + missing + "' does not exist"},
      {{"--home", missing, "prune"}, "--home: '" + missing + "' does not exist"},
      {{"--home", missing, "debug-screen", "--out", file + ".png"}, "does not exist"},
      {{"debug-screen", "--out", "x.jpg"}, "--out: 'x.jpg' is not a .png file name"},
      {{"--backend", "not a url"}, "--backend: 'not a url' is not an http(s) URL"},
      {{"--backend", "ftp://127.0.0.1/"}, "--backend: 'ftp://127.0.0.1/' is not an http(s) URL"},
      {{"--backend"}, "--backend"},
      {{"--production-id", ""}, "--production-id: a value is needed"},
      {{"--key-id", "k", "pending"}, "belong to the walkthrough only"},
      {{"--frobnicate"}, "--frobnicate"},
      {{"schedule"}, "FILE is required"},
      {{"remove"}, "ID is required"},
      {{"debug-screen"}, "--out is required"},
      {{"pending", "prune"}, "prune"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    auto result = run(c.args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    // The message is one line, so its only newline is the last character.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
  }
  // A missing --home is reported and never created.
  EXPECT_FALSE(fs::exists(missing));
  // --help and --version are the only runs here that exit 0, each naming the program.
  for (const char* flag : {"--help", "--version"}) {
    auto result = run({flag});
    EXPECT_EQ(result.exitCode, 0) << flag;
    EXPECT_NE(result.out.find("host-app-push"), std::string::npos) << result.out;
  }
}

// loopback-push-backend running in the background with `args`; stopped when destroyed.
class BackendProgram {
 public:
  // Starts the backend with its stdout piped back. If pipe2 fails, the object stays empty, url()
  // is empty and the destructor does nothing.
  BackendProgram(const fs::path& home, std::vector<std::string> args) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = fork();
    // In the child, stdout goes into the pipe, the home is set and the secret variable is removed,
    // so the backend falls back to its defaults. Exit 127 reports a failed execv.
    if (pid_ == 0) {
      // dup2 gives descriptor 1 without close-on-exec, so only this copy of the pipe survives
      // execv.
      dup2(out[1], 1);
      setenv("PLATFORM_HOME", home.c_str(), 1);
      unsetenv("ORVANTA_PUSH_SECRET");
      std::vector<char*> argv{const_cast<char*>(PUSH_BACKEND_PROGRAM)};
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(PUSH_BACKEND_PROGRAM, argv.data());
      _exit(127);
    }
    // With the parent's write end closed, the read below ends at EOF if the child exits before
    // printing.
    close(out[1]);
    // Its first line is its base URL.
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') url_ += c;
    out_ = out[0];
  }
  // SIGTERM followed by waitpid, so the child is reaped before the descriptor closes.
  ~BackendProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  const std::string& url() const { return url_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string url_;
};

// The host app and the backend program work together on their defaults: the same identifiers and
// the secret both keep under the simulator home. A backend that refuses the host app (other
// identifiers) or is not there ends the walkthrough with exit status 1 and a line saying which;
// the next walkthrough in that home works again (the kit registers the device afresh after a
// failed registration, from its token fetch or its user-id update, whichever comes first).
TEST_F(HostAppPushTest, WorksWithTheBackendProgramOnDefaultsAndSaysWhenItCannot) {
  // Each call starts a fresh backend in the same home with default arguments, so it accepts the
  // host app's registration.
  auto walkThroughWithDefaults = [&] {
    BackendProgram backend(home_, {});
    ASSERT_EQ(backend.url().rfind("http://127.0.0.1:", 0), 0u) << backend.url();
    auto result =
        runProgram(HOST_APP_PUSH, {"--backend", backend.url()}, "",
                   {"PLATFORM_HOME=" + home_.string(), "ORVANTA_PUSH_SECRET=", "TZ=UTC"}, 90);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("[Token] ReportToken success!"), std::string::npos);
    EXPECT_NE(result.out.find("walkthrough done"), std::string::npos);
  };
  // The walkthrough runs once before the failing cases and once after, to show that a failed
  // registration does not stick.
  walkThroughWithDefaults();
  struct Case {
    const char* name;
    std::vector<std::string> backendArgs;  // empty: no backend at all
    const char* says;
  };
  const Case cases[] = {
      {"refusing",
       {"--key-id", "another-key"},
       "refused the device registration: [Token] ReportToken failure: code = 4001! (its reply: "},
      {"absent",
       {},
       "the device registration did not reach the push backend at http://127.0.0.1:9/: "
       "[Token] ReportToken failure: Could not connect to the server.! (is it running?)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<BackendProgram> backend;
    std::string url = "http://127.0.0.1:9/";  // the discard port: nothing listens there
    if (!c.backendArgs.empty()) {
      // The optional defers construction, so the "absent" case starts no backend and keeps the
      // discard-port URL.
      backend.emplace(home_, c.backendArgs);
      url = backend->url();
    }
    auto result =
        runProgram(HOST_APP_PUSH, {"--backend", url}, "",
                   {"PLATFORM_HOME=" + home_.string(), "ORVANTA_PUSH_SECRET=", "TZ=UTC"}, 60);
    // Both cases end the walkthrough early with exit 1 and never reach "walkthrough done".
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("walkthrough done"), std::string::npos);
  }
  walkThroughWithDefaults();
}

// Too few file descriptors for the walkthrough are named as such, before anything is sent.
TEST_F(HostAppPushTest, AShortageOfFileDescriptorsIsNamed) {
  // The shell lowers the descriptor limit to 20 and then execs the program, which inherits it. The
  // program must stop before sending the registration.
  auto result = runProgram("/bin/sh", {"-c", std::string("ulimit -n 20 && exec ") + HOST_APP_PUSH},
                           "", {"PLATFORM_HOME=" + home_.string(), "TZ=UTC"}, 60);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("file descriptors, but the limit (ulimit -n) is 20"), std::string::npos)
      << result.err;
  EXPECT_EQ(result.out.find("velmar/v1/token_register"), std::string::npos);
}

}  // namespace
