// Log levels, configurations, the label formatter, the logger base class and the registry.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "OrvantaZodaRid/base_logger.h"
#include "OrvantaZodaRid/log_level.h"
#include "OrvantaZodaRid/logger_manager.h"
#include "OrvantaZodaRid/thread.h"
#include "msg_formatter.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/locale.h"
#include "platform/foundation/time_zone.h"
#include "platform/oslog/os_log.h"
#include "platform/testing/temp_home.h"

namespace {

using zodarid::BaseLogger;
using zodarid::LogConfig;
using zodarid::LoggerManager;
using zodarid::LogLevel;
using zodarid::MessageProducer;
using zodarid::MsgFormatter;

// Every system-log entry written while it lives.
class Capture {
 public:
  // The hook may be called from several logging threads at once, so entries are appended under the
  // mutex.
  Capture() {
    platform::OSLog::setCaptureHook([this](const platform::OSLogEntry& entry) {
      std::lock_guard lock(mutex_);
      entries_.push_back(entry);
    });
  }
  // Removing the hook on destruction limits capture to lines written while this object lives,
  // which lets each test count only its own lines.
  ~Capture() { platform::OSLog::setCaptureHook(nullptr); }
  // Returns a copy taken under the lock, so callers can read it while writers keep appending.
  std::vector<platform::OSLogEntry> entries() {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  std::mutex mutex_;
  std::vector<platform::OSLogEntry> entries_;
};

// A fresh simulator home, so log lines land in a folder of the test's own.
class LoggerTest : public ::testing::Test {
 protected:
  // Each fixture test gets its own temporary home, so log files from one test never land in
  // another's folder.
  platform::testing::TempHome home_;
};

// Gives lowercase hex with no leading zeros and no prefix, the form the formatter uses for thread
// ids; 24 bytes hold the at most 16 digits of a 64-bit value plus the terminator.
std::string hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
  return text;
}

TEST(LogLevel, RawValuesTagsAndOrder) {
  struct Case {
    std::int64_t raw;
    std::optional<LogLevel> level;
    std::string_view tag;
  };
  // Raw values 1 to 5 map to verbose through error; 0, 6 and negative values give no level.
  const Case cases[] = {{0, std::nullopt, ""},       {1, LogLevel::verbose, "[V]"},
                        {2, LogLevel::debug, "[D]"}, {3, LogLevel::info, "[I]"},
                        {4, LogLevel::warn, "[W]"},  {5, LogLevel::error, "[E]"},
                        {6, std::nullopt, ""},       {-3, std::nullopt, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(zodarid::LogLevelFromRaw(c.raw), c.level);
    if (c.level) {
      EXPECT_EQ(zodarid::description(*c.level), c.tag);
      EXPECT_EQ(zodarid::debugDescription(*c.level), c.tag);
      EXPECT_EQ(zodarid::rawValue(*c.level), c.raw);
    }
  }
  EXPECT_EQ(zodarid::allCases.front(), LogLevel::verbose);
  EXPECT_EQ(zodarid::allCases.back(), LogLevel::error);
  // allCases runs from verbose to error in increasing order.
  EXPECT_TRUE(std::is_sorted(zodarid::allCases.begin(), zodarid::allCases.end()));
  // A level hashes as its raw integer, so warn hashes the same as 4.
  EXPECT_EQ(std::hash<LogLevel>{}(LogLevel::warn), std::hash<std::int64_t>{}(4));
}

TEST(MsgFormatter, LabelHasTheExactForm) {
  // Fixing the clock, zone and locale makes the label text exact; all three are reset at the end
  // of the test.
  platform::Clock::setNow(1773576000.123);  // 2026-03-15T12:00:00.123Z
  platform::TimeZone::setCurrent("Europe/Berlin");
  platform::Locale::setCurrent("en_US");
  // The formatter is built after the zone and locale are set, because its date formatter takes
  // them when it is made.
  MsgFormatter formatter;  // its date formatter takes the zone and locale above
  const LogConfig config = LoggerManager::logger("SDK")->config();
  const std::string thread = hex(zodarid::Thread::currentSysID());

  // The label is the level tag, the date to the millisecond with the zone offset (+0100 here), the
  // thread id in hex and the category. Then come the file name without directory or extension, the
  // line and the function, ending with ": ".
  EXPECT_EQ(formatter.label(config, LogLevel::info, "/src/app/Feed.cc", "load()", 42),
            "[I] 26-03-15T13:00:00.123+0100 " + thread + " SDK Feed:42.load(): ");
  // format() appends the message the producer builds after that same label.
  EXPECT_EQ(formatter.format(
                config, LogLevel::error, [] { return "text"; }, "Feed.cc", "f", 7),
            "[E] 26-03-15T13:00:00.123+0100 " + thread + " SDK Feed:7.f: text");
  // The date follows the clock, to the millisecond.
  platform::Clock::setNow(1773576000.9999);
  // With the clock at .9999 seconds the millisecond field shows 999, so fractions are cut off, not
  // rounded; the first 31 characters cover the tag, the date and the space after it.
  EXPECT_EQ(formatter.label(config, LogLevel::debug, "Feed.cc", "f", 1).substr(0, 31),
            "[D] 26-03-15T13:00:00.999+0100 ");

  platform::Clock::setNow(std::nullopt);
  platform::TimeZone::setCurrent(std::nullopt);
  platform::Locale::setCurrent(std::nullopt);
}

TEST(MsgFormatter, FileNameLosesEveryExtensionOccurrence) {
  // Each ".cc" is removed in one left-to-right pass. In "a..cccc" the match starts at the second
  // dot, leaving "a." joined to "cc", which is not scanned again. Other extensions such as ".mm"
  // stay.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/a/b/Feed.cc", "Feed"},
      {"Feed.cc.cc", "Feed"},
      {"/src/Feed.ccx.cc", "Feedx"},
      {" Feed.cc \n", "Feed"},
      {"a..cccc", "a.cc"},  // one pass: what a removal joins stays
      {"Feed.mm", "Feed.mm"},
      {"/dir/", ""},
      {"", ""},
      // Unicode's white space and line breaks at either end, not only ASCII's.
      {"\u2028Feed.cc\u2029", "Feed"},
      {"\u0085Feed\u00A0", "Feed"},
      {"\u3000\u2003Feed.cc\u202F\r\n", "Feed"},
      {"\u3000\u0085\u00A0", ""},
      // Inside the name they stay, as do characters that are not white space.
      {"Fe\u3000ed.cc", "Fe\u3000ed"},
      {"\u200BFeed\u00E9", "\u200BFeed\u00E9"},
      // Bytes that are no UTF-8 are kept, not taken for white space.
      {"\x85-Feed\xC2", "\x85-Feed\xC2"},
      {"Feed\xE3\x80", "Feed\xE3\x80"},
  };
  for (const auto& [path, name] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(MsgFormatter::fileName(path), name);
  }
}

TEST(MsgFormatter, ThreadIdIsTheSystemIdInLowerCaseHex) {
  MsgFormatter formatter;
  const LogConfig config = LoggerManager::logger("SDK")->config();
  std::string label, expected;
  // The label is made on a new thread, so the id it holds must differ from the main thread's.
  std::thread([&] {
    label = formatter.label(config, LogLevel::info, "Feed.cc", "f", 1);
    expected = hex(zodarid::Thread::currentSysID());
  }).join();
  ASSERT_NE(expected, "0");
  EXPECT_NE(expected, hex(zodarid::Thread::currentSysID()));
  EXPECT_EQ(expected.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The first digit is never 0, matching the %llx form that hex() produces.
  EXPECT_NE(expected[0], '0');
  EXPECT_NE(label.find(" " + expected + " SDK Feed:1.f: "), std::string::npos) << label;
}

// Exposes which date formatter a thread gets.
class InspectedFormatter : public MsgFormatter {
 public:
  // dateFormatter() is reached through this subclass so the test can compare, by address, the
  // object each thread gets.
  const void* dateFormatterAddress() { return &dateFormatter(); }
};

TEST(MsgFormatter, ConcurrentFirstLabelsShareOneDateFormatter) {
  platform::Clock::setNow(1773576000.5);
  InspectedFormatter formatter;
  const LogConfig config = LoggerManager::logger("SDK")->config();
  constexpr int kThreads = 8;
  // All eight threads start together, so their first labels race to create the date formatter.
  std::barrier start(kThreads);
  std::vector<std::string> dates(kThreads);
  std::vector<const void*> formatters(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      // The label up to this thread's id: the level and the date, the same on every thread.
      char id[24];
      const std::string thread(
          id, std::to_chars(id, id + sizeof id, zodarid::Thread::currentSysID(), 16).ptr);
      for (int n = 0; n < 50; ++n) {
        const std::string label = formatter.label(config, LogLevel::info, "Feed.cc", "f", 1);
        // The clock is fixed, so on every thread the prefix up to the id must hold the same level
        // and date.
        dates[i] = label.substr(0, label.find(' ' + thread + ' '));
      }
      formatters[i] = formatter.dateFormatterAddress();
    });
  }
  for (auto& thread : threads) thread.join();
  platform::Clock::setNow(std::nullopt);
  for (int i = 1; i < kThreads; ++i) {
    // Every thread must have used one and the same formatter object and produced the same date
    // text.
    EXPECT_EQ(formatters[i], formatters[0]);
    EXPECT_EQ(dates[i], dates[0]);
  }
}

TEST_F(LoggerTest, RegistryKeepsOneLoggerPerCategory) {
  const auto first = LoggerManager::logger("registry-a");
  // A second request for the same category returns the same shared pointer.
  EXPECT_EQ(LoggerManager::logger("registry-a"), first);
  const auto other = LoggerManager::logger("registry-b");
  ASSERT_NE(other, first);
  const LogConfig a = first->config(), b = other->config();
  EXPECT_EQ(a.category(), "registry-a");
  EXPECT_EQ(b.category(), "registry-b");
  // A new logger starts from the base configuration's defaults: subsystem "orvanta", level
  // verbose, enabled.
  EXPECT_EQ(b.subsystem, "orvanta");
  EXPECT_EQ(b.logLevel, LogLevel::verbose);
  EXPECT_TRUE(b.enable);
  ASSERT_NE(b.formatter(), nullptr);
  EXPECT_EQ(a.formatter(), b.formatter());  // copies of the base share its formatter
}

TEST_F(LoggerTest, RegistryHandsOneNewLoggerToConcurrentFirstCallers) {
  constexpr int kThreads = 8;
  std::barrier start(kThreads);
  std::vector<std::shared_ptr<BaseLogger>> got(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      // Eight first callers for one new category must all get the same instance, and each logs
      // once through it.
      got[i] = LoggerManager::logger("registry-race");
      got[i]->info([] { return "first use"; });
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& logger : got) EXPECT_EQ(logger, got[0]);
}

TEST_F(LoggerTest, BaseChangeReachesOnlyLaterLoggers) {
  const auto earlier = LoggerManager::logger("base-earlier");
  // Each logger copies the base when it is created. "base-earlier" keeps verbose and writes its
  // info line, while "base-later" has warn and drops its info. Setting the base back to verbose
  // changes neither, so exactly two entries are written.
  LoggerManager::setupBaseConfig([](LogConfig& base) { base.logLevel = LogLevel::warn; });
  const auto later = LoggerManager::logger("base-later");
  LoggerManager::setupBaseConfig([](LogConfig& base) { base.logLevel = LogLevel::verbose; });

  Capture capture;
  earlier->info("from the earlier logger");
  later->info("from the later logger");
  later->warn("a warning");
  const auto entries = capture.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].category, "base-earlier");
  EXPECT_TRUE(entries[0].message.ends_with(": from the earlier logger"));
  EXPECT_TRUE(entries[1].message.starts_with("[W] "));
}

TEST_F(LoggerTest, RemovedLoggerKeepsWorkingForItsHolders) {
  const auto old = LoggerManager::logger("removable");
  // The subsystem changes before the removal, so the fresh logger made afterwards takes
  // "com.example.other" while the old one keeps "orvanta"; resetting the base later affects
  // neither.
  LoggerManager::setupBaseConfig([](LogConfig& base) { base.subsystem = "com.example.other"; });
  LoggerManager::removeLogger("removable");
  LoggerManager::removeLogger("never-made");  // nothing to remove: nothing happens
  const auto fresh = LoggerManager::logger("removable");
  LoggerManager::setupBaseConfig([](LogConfig& base) { base.subsystem = "orvanta"; });

  ASSERT_NE(fresh, old);
  EXPECT_EQ(fresh->config().subsystem, "com.example.other");
  EXPECT_EQ(old->config().subsystem, "orvanta");
  Capture capture;
  // The removed logger still writes for whoever holds it, with its own configuration.
  old->info("still here");
  fresh->info("new one");
  const auto entries = capture.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].subsystem, "orvanta");
  EXPECT_EQ(entries[1].subsystem, "com.example.other");
  EXPECT_EQ(entries[1].category, "removable");
}

// Records what reaches the overridable log slot.
class RecordingLogger : public BaseLogger {
 public:
  using BaseLogger::BaseLogger;
  struct Call {
    LogLevel level;
    std::string message, file, function;
    unsigned line;
  };
  void log(LogLevel level, MessageProducer message, std::string_view file,
           std::string_view function, unsigned line) override {
    // The override calls the producer at once, so the recorded text is what each level call built.
    calls.push_back({level, message(), std::string(file), std::string(function), line});
  }
  std::vector<Call> calls;
};

TEST(BaseLogger, LevelOperationsGoThroughTheLogSlotWithTheCallingSite) {
  RecordingLogger logger(LoggerManager::logger("SDK")->config());
  // The expected line is the next one, where verbose() is called, because file, function and line
  // default to the calling site.
  const unsigned line = __LINE__ + 1;
  logger.verbose("v");
  logger.debug([] { return std::string("d"); });
  logger.info(std::string("i"));
  // An explicit file, function and line replace the calling site.
  logger.warn("w", "Other.cc", "custom()", 9);
  logger.error([n = 5] { return "e" + std::to_string(n); });
  ASSERT_EQ(logger.calls.size(), 5u);
  const LogLevel levels[] = {LogLevel::verbose, LogLevel::debug, LogLevel::info, LogLevel::warn,
                             LogLevel::error};
  const char* messages[] = {"v", "d", "i", "w", "e5"};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(logger.calls[i].level, levels[i]);
    EXPECT_EQ(logger.calls[i].message, messages[i]);
  }
  EXPECT_TRUE(logger.calls[0].file.ends_with("logger_test.cc"));
  EXPECT_EQ(logger.calls[0].line, line);
  // At the default site the function name is gtest's TestBody, the method each TEST body becomes.
  EXPECT_EQ(logger.calls[0].function, "TestBody");
  EXPECT_EQ(logger.calls[3].file, "Other.cc");
  EXPECT_EQ(logger.calls[3].function, "custom()");
  EXPECT_EQ(logger.calls[3].line, 9u);
}

TEST_F(LoggerTest, DroppedMessagesNeverCallTheProducer) {
  const auto logger = LoggerManager::logger("filters");
  struct Case {
    const char* name;
    bool enable;
    LogLevel logLevel, messageLevel;
    bool written;
  };
  const Case cases[] = {
      {"disabled logger", false, LogLevel::verbose, LogLevel::error, false},
      {"debug below info", true, LogLevel::info, LogLevel::debug, false},
      {"info at info", true, LogLevel::info, LogLevel::info, true},
      {"error above warn", true, LogLevel::warn, LogLevel::error, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The config changes before each case, so one logger is tried with every mix of enable flag
    // and level.
    logger->config([&](LogConfig& config) {
      config.enable = c.enable;
      config.logLevel = c.logLevel;
    });
    Capture capture;
    int built = 0;
    logger->log(
        c.messageLevel,
        [&] {
          ++built;
          return std::string("m");
        },
        "F.cc", "f", 1);
    // The producer runs exactly once for a written message and never for a dropped one.
    EXPECT_EQ(built, c.written ? 1 : 0);
    EXPECT_EQ(capture.entries().size(), c.written ? 1u : 0u);
  }
}

TEST_F(LoggerTest, BridgeTakesEveryPassingMessageUnevaluated) {
  const auto logger = LoggerManager::logger("bridged");
  logger->config([](LogConfig& config) { config.logLevel = LogLevel::info; });
  int built = 0;
  std::vector<std::string> received;
  // While a bridge is set, messages that pass the level go to it instead of the system log, and
  // the producer is still unevaluated when it arrives.
  logger->setBridge([&](LogLevel level, MessageProducer message, std::string_view file,
                        std::string_view function, unsigned line) {
    EXPECT_EQ(built, 0);  // handed over unevaluated
    received.push_back(std::string(zodarid::description(level)) + " " + std::string(file) + ":" +
                       std::to_string(line) + "." + std::string(function) + " " + message());
  });
  ASSERT_TRUE(logger->bridge());

  Capture capture;
  const auto producer = [&] {
    ++built;
    return std::string("hello");
  };
  logger->info(producer, "Feed.cc", "load()", 42);
  built = 0;
  // debug is below info, so it neither reaches the bridge nor runs the producer.
  logger->debug(producer, "Feed.cc", "load()", 43);  // below the level: not bridged
  EXPECT_EQ(received, std::vector<std::string>{"[I] Feed.cc:42.load() hello"});
  EXPECT_EQ(built, 0);
  EXPECT_TRUE(capture.entries().empty());

  // Clearing the bridge sends lines to the system log again.
  logger->setBridge(nullptr);
  logger->info("back to the system log");
  EXPECT_EQ(capture.entries().size(), 1u);
}

// A change through config(modifier) while other threads log: each line sees one whole
// configuration, and lines after the change see it.
TEST_F(LoggerTest, ConfigChangesWhileOtherThreadsLog) {
  const auto logger = LoggerManager::logger("concurrent");
  Capture capture;
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  // Four writers log info lines in a loop while the main thread changes the configuration 200
  // times.
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&] {
      while (!stop) logger->info([] { return std::string("line"); });
    });
  }
  for (int i = 0; i < 200; ++i) {
    logger->config([&](LogConfig& config) {
      config.subsystem = i % 2 ? "odd" : "even";
      // When i is a multiple of 3 the level becomes error, so the writers' info lines are dropped
      // until the next change.
      config.logLevel = i % 3 ? LogLevel::info : LogLevel::error;
    });
  }
  // The logger is disabled before the writers stop, so the count taken after they join must not
  // grow, even when error lines come from another thread.
  logger->config([](LogConfig& config) { config.enable = false; });
  stop = true;
  for (auto& writer : writers) writer.join();
  const std::size_t written = capture.entries().size();
  std::thread([&] {
    for (int i = 0; i < 100; ++i) logger->error("after the switch");
  }).join();
  EXPECT_EQ(capture.entries().size(), written);
  for (const auto& entry : capture.entries()) {
    // Each subsystem is one of the two set values or the default from before the first change, and
    // each line is at info level.
    ASSERT_TRUE(entry.subsystem == "odd" || entry.subsystem == "even" ||
                entry.subsystem == "orvanta");
    ASSERT_TRUE(entry.message.starts_with("[I] "));
  }
}

}  // namespace
