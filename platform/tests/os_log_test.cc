// The system log's configuration, formats and file output.
#include "platform/oslog/os_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/environment.h"
#include "platform/foundation/json.h"
#include "platform/testing/temp_home.h"

#if defined(__SANITIZE_THREAD__)
// GCC marks a ThreadSanitizer build with this predefined macro, and Clang reports it through
// __has_feature below; either way the same flag is set.
#define OS_LOG_TEST_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OS_LOG_TEST_UNDER_TSAN 1
#endif
#endif
#ifdef OS_LOG_TEST_UNDER_TSAN
// The forked child below starts a log writer thread of its own, which ThreadSanitizer refuses in
// the child of a threaded process unless told to go on.
extern "C" const char* __tsan_default_options() { return "die_after_fork=0"; }
#endif

namespace {

using platform::OSLog;
using platform::OSLogEntry;
using platform::OSLogType;

// A category's Enable level decides which types a handle passes. In these cases, Off passes
// nothing. Default passes default and error only. Info adds info. Debug passes only for a
// subsystem the profile does not name. The unknown level Loud and the unlisted category are both
// expected to behave like Default.
TEST(OSLog, TypesEnabledByTheLogConfiguration) {
  const char* profile = R"({"logging":{"app":{
      "quiet":{"Level":{"Enable":"Off"}},
      "plain":{"Level":{"Enable":"Default"}},
      "chatty":{"Level":{"Enable":"Info"}},
      "odd":{"Level":{"Enable":"Loud"}},
      "DEFAULT-OPTIONS":{"Level":{"Enable":"Default"}}}}})";
  // The profile is process-wide, so it is cleared to nullopt at the end for the tests that follow.
  platform::DeviceProfile::setCurrent(platform::DeviceProfile::fromJSON(profile));
  struct Case {
    const char* subsystem;
    const char* category;
    bool default_, info, debug;
  };
  const Case cases[] = {
      {"app", "quiet", false, false, false},  {"app", "plain", true, false, false},
      {"app", "chatty", true, true, false},   {"app", "odd", true, false, false},
      {"app", "unnamed", true, false, false}, {"other", "any", true, true, true},
  };
  for (const Case& c : cases) {
    // Every case runs the same four expectations, so the trace names the subsystem and category
    // that failed.
    SCOPED_TRACE(std::string(c.subsystem) + "/" + c.category);
    const OSLog log(c.subsystem, c.category);
    EXPECT_EQ(log.isEnabled(OSLogType::default_), c.default_);
    // Error is expected to follow the default_ column, so error is never enabled where default
    // messages are not.
    EXPECT_EQ(log.isEnabled(OSLogType::error), c.default_);
    EXPECT_EQ(log.isEnabled(OSLogType::info), c.info);
    EXPECT_EQ(log.isEnabled(OSLogType::debug), c.debug);
  }
  platform::DeviceProfile::setCurrent(std::nullopt);
  EXPECT_TRUE(OSLog("app", "quiet").isEnabled(OSLogType::debug));  // no configuration: all on
}

// Arguments fill the conversions in order. Only those marked {public} show their text; plain %s
// and {private} print as <private>. %% gives one percent sign, and a conversion with no argument
// left becomes empty, as the third message shows.
TEST(OSLog, FormatsPublicArgumentsWholeAndRedactsOthers) {
  platform::testing::TempHome home;
  std::vector<OSLogEntry> captured;
  // The hook holds `captured` by reference, so it is removed before this frame ends, and before
  // the assertions so that an early return from an ASSERT cannot leave it set.
  OSLog::setCaptureHook([&](const OSLogEntry& e) { captured.push_back(e); });
  const OSLog log("app", "format");
  log.log(OSLogType::default_, "%{public}s%{public}s", {"label: ", "message"});
  log.log(OSLogType::default_, "a %s b %{private}s c %{public}s 100%%", {"x", "y", "z"});
  log.log(OSLogType::default_, "%{public}s and %{public}s", {"only one"});
  OSLog::setCaptureHook(nullptr);
  ASSERT_EQ(captured.size(), 3u);
  EXPECT_EQ(captured[0].message, "label: message");
  EXPECT_EQ(captured[1].message, "a <private> b <private> c z 100%");
  EXPECT_EQ(captured[2].message, "only one and ");
}

// What the layers below the system log send through the log sink (platform/logsink) is written as
// a handle of its subsystem and category writes it, that handle's configuration included.
TEST(OSLog, TheLowerLayersLogThroughIt) {
  platform::testing::TempHome home;
  platform::DeviceProfile::setCurrent(platform::DeviceProfile::fromJSON(
      R"({"logging":{"platform":{"quiet":{"Level":{"Enable":"Off"}}}}})"));
  std::vector<OSLogEntry> captured;
  OSLog::setCaptureHook([&](const OSLogEntry& e) { captured.push_back(e); });
  // Error passes for dispatch, which the profile does not name. The fault on quiet is expected to
  // be dropped because that category is Off, so only one entry reaches the hook.
  platform::logMessage("platform", "dispatch", OSLogType::error, "from below");
  platform::logMessage("platform", "quiet", OSLogType::fault, "switched off");
  OSLog::setCaptureHook(nullptr);
  // Both global settings are restored before the asserts, so an early return leaves neither set.
  platform::DeviceProfile::setCurrent(std::nullopt);
  ASSERT_EQ(captured.size(), 1u);
  EXPECT_EQ(captured[0].subsystem, "platform");
  EXPECT_EQ(captured[0].category, "dispatch");
  EXPECT_EQ(captured[0].type, OSLogType::error);
  EXPECT_EQ(captured[0].message, "from below");
}

// Four threads each log 300 lines holding a quote and a newline. Every file line must parse as one
// JSON object, and each thread's lines must come out whole and in the order it logged them, though
// threads may interleave.
TEST(OSLog, FileLinesStayWholeAcrossThreadsAndHomes) {
  platform::testing::TempHome first;
  constexpr int kThreads = 4, kLines = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      const OSLog log("app", "thread" + std::to_string(t));
      for (int i = 0; i < kLines; ++i) log.log(OSLogType::info, std::to_string(i) + " /\"\n");
    });
  }
  for (auto& thread : threads) thread.join();
  // The file is read only after flush, so the lines the threads queued must be in it by then.
  OSLog::flush();

  std::vector<int> next(kThreads, 0);
  std::ifstream file(first.path() / "Logs" / "system.log");
  for (std::string line; std::getline(file, line);) {
    const auto parsed = platform::JSONSerialization::jsonObject(line);
    ASSERT_TRUE(parsed && parsed->asDictionary()) << line;
    // The category is thread<N>, and substr(6) skips the six letters of "thread"; thread3 gives 3.
    const int thread = std::stoi(parsed->asDictionary()->find("category")->asString()->substr(6));
    EXPECT_EQ(*parsed->asDictionary()->find("message"),
              platform::Value(std::to_string(next[thread]++) + " /\"\n"));  // each thread in order
    EXPECT_EQ(*parsed->asDictionary()->find("type"), platform::Value("Info"));
  }
  // Every thread's count must reach kLines: no line lost, split or merged with another.
  EXPECT_EQ(next, std::vector<int>(kThreads, kLines));

  // A later home gets the lines logged after it was chosen.
  platform::testing::TempHome second;
  // Logged after the second TempHome took over, so this must be the only line in the second home's
  // file.
  OSLog("app", "later").log(OSLogType::default_, "in the second home");
  OSLog::flush();
  std::ifstream secondFile(second.path() / "Logs" / "system.log");
  std::string line;
  ASSERT_TRUE(std::getline(secondFile, line));
  EXPECT_NE(line.find("in the second home"), std::string::npos);
  EXPECT_FALSE(std::getline(secondFile, line));
}

// Bytes that are no UTF-8 become U+FFFD in the file, so every line stays valid JSON.
TEST(OSLog, FileLinesAreJSONWhateverBytesAMessageHolds) {
  platform::testing::TempHome home;
  struct Case {
    std::string category, message;
    std::string categoryRead, messageRead;
  };
  const Case cases[] = {
      {"plain", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "plain",
       "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"stray", "a\x80z\xFF", "stray", "a\xEF\xBF\xBDz\xEF\xBF\xBD"},
      {"cut", "tail \xE2\x82", "cut", "tail \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate", "\xED\xA0\x80!", "surrogate", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD!"},
      {"over\xC0\xAFlong", "\xC0\xAF", "over\xEF\xBF\xBD\xEF\xBF\xBDlong",
       "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"long", std::string(5000, 'x') + "\xFE" + std::string(5000, 'y'), "long",
       std::string(5000, 'x') + "\xEF\xBF\xBD" + std::string(5000, 'y')},
  };
  // Each case logs under its own category, so the file holds one line per case, in case order.
  for (const Case& c : cases) OSLog("app", c.category).log(OSLogType::default_, c.message);
  OSLog::flush();

  std::ifstream file(home.path() / "Logs" / "system.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), std::size(cases));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(cases[i].categoryRead);
    const auto parsed = platform::JSONSerialization::jsonObject(lines[i]);
    ASSERT_TRUE(parsed && parsed->asDictionary()) << lines[i];
    // The category goes through the same byte replacement as the message, as the fifth case's
    // category shows.
    EXPECT_EQ(*parsed->asDictionary()->find("category"), platform::Value(cases[i].categoryRead));
    EXPECT_EQ(*parsed->asDictionary()->find("message"), platform::Value(cases[i].messageRead));
  }
}

// A child forked while the parent's writer runs logs through a writer of its own and never writes
// the parent's lines again.
TEST(OSLog, AForkedChildWritesOnlyItsOwnLines) {
  platform::testing::TempHome home;
  const OSLog log("app", "fork");
  log.log(OSLogType::default_, "parent before the fork");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child uses a fresh handle and flushes, because _exit skips destructors and atexit
    // handlers.
    OSLog("app", "fork").log(OSLogType::default_, "child");
    OSLog::flush();
    ::_exit(0);
  }
  int status = 0;
  // Waiting for the child makes sure its flush has finished before the parent logs again and reads
  // the file.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  log.log(OSLogType::default_, "parent after the fork");
  OSLog::flush();
  std::ifstream file(home.path() / "Logs" / "system.log");
  std::vector<std::string> messages;
  for (std::string line; std::getline(file, line);) {
    const auto parsed = platform::JSONSerialization::jsonObject(line);
    ASSERT_TRUE(parsed && parsed->asDictionary()) << line;
    messages.push_back(*parsed->asDictionary()->find("message")->asString());
  }
  // Sorted because the two processes' writers may append in either order; each message must appear
  // exactly once.
  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(messages,
            (std::vector<std::string>{"child", "parent after the fork", "parent before the fork"}));
}

// A FIFO where the log file should be holds no one up: its lines are dropped, logging and flushing
// go on, and the lines after it has been replaced by a file are written.
TEST(OSLog, AFifoInPlaceOfTheLogFileBlocksNoOne) {
  platform::testing::TempHome home;
  const auto logs = home.path() / "Logs";
  std::filesystem::create_directories(logs);
  // Under POSIX, opening a FIFO for writing blocks until a reader opens it, unless the open is
  // non-blocking.
  ASSERT_EQ(::mkfifo((logs / "system.log").c_str(), 0644), 0);
  const OSLog log("app", "fifo");
  log.log(OSLogType::default_, "into the FIFO");
  // Flushing runs on another thread so the test can time it out rather than hang.
  auto flushed = std::async(std::launch::async, [] { OSLog::flush(); });
  const bool returned = flushed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!returned) {
    // Lets the blocked writer go, so the failure below is reported rather than hanging.
    const int reader = ::open((logs / "system.log").c_str(), O_RDONLY | O_NONBLOCK);
    // The future from std::async blocks in its destructor until the task ends, so it is waited on
    // here once the writer has been released.
    flushed.wait();
    if (reader >= 0) ::close(reader);
  }
  EXPECT_TRUE(returned) << "flushing waited for a reader of the FIFO";

  // With the FIFO gone, the next write is expected to go to a regular file whose first line is the
  // later message.
  std::filesystem::remove(logs / "system.log");
  log.log(OSLogType::default_, "into the file");
  OSLog::flush();
  std::ifstream file(logs / "system.log");
  std::string line;
  ASSERT_TRUE(std::getline(file, line));
  EXPECT_NE(line.find("into the file"), std::string::npos);
}

}  // namespace
