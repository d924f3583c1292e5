// System-log output: the chunk splitter, the writers, the oversize switch and the system-log
// logger.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "OrvantaZodaRid/logger_manager.h"
#include "os_log_writer.h"
#include "os_logger_backend.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/json.h"
#include "platform/oslog/os_log.h"
#include "platform/testing/temp_home.h"

namespace {

using platform::OSLog;
using platform::OSLogEntry;
using zodarid::ChunkedOSLogWriter;
using zodarid::DirectOSLogWriter;
using zodarid::LoggerManager;
using zodarid::OSLoggerBackend;

// Every system-log entry written while it lives.
class Capture {
 public:
  Capture() {
    // The hook may be called from other threads, so the list is guarded by the mutex. The
    // destructor removes the hook so it never calls into a destroyed Capture.
    OSLog::setCaptureHook([this](const OSLogEntry& entry) {
      std::lock_guard lock(mutex_);
      entries_.push_back(entry);
    });
  }
  ~Capture() { OSLog::setCaptureHook(nullptr); }
  // Returns a copy taken under the lock, so callers can read while writing goes on.
  std::vector<OSLogEntry> entries() {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  std::mutex mutex_;
  std::vector<OSLogEntry> entries_;
};

class OSLogOutputTest : public ::testing::Test {
 protected:
  // Gives each test its own home directory, where LinesReachTheLogFileInOrder finds
  // Logs/system.log.
  platform::testing::TempHome home_;
  Capture capture_;
};

TEST(ChunkSplitting, Budgets) {
  // These cases fit limit minus label minus 24, with a floor of 16. So 1000-100-24 = 876 and
  // 32000-100-24 = 31876, while 990 and 5000 leave nothing and give 16.
  EXPECT_EQ(zodarid::chunkBudget(100, 1000), 876);
  EXPECT_EQ(zodarid::chunkBudget(990, 1000), 16);
  EXPECT_EQ(zodarid::chunkBudget(5000, 1000), 16);
  EXPECT_EQ(zodarid::chunkBudget(100, 32000), 31876);
}

TEST(ChunkSplitting, Cases) {
  const std::string family =
      "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91"
      "\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6";    // 25 bytes, one character
  const std::string accented = "e\xCC\x81";  // e + combining acute
  struct Case {
    const char* name;
    std::string message;
    std::int64_t budget;
    std::vector<std::string> chunks;
  };
  // Chunks are measured in bytes and cut after the last white space that fits, never inside a
  // character. With budget 9, "one two t" is cut back to "one two ", then "three ", then "four". A
  // 26-letter word with budget 16 is cut hard at 16. Each accented e is 3 bytes, so budget 7 takes
  // two. "abc\r\n" is 5 bytes, over 4, so the two-byte line break stands alone. Budget 0 leaves
  // the message whole.
  const Case cases[] = {
      {"empty message", "", 16, {}},
      {"fits", "short", 16, {"short"}},
      {"no budget: whole", "whatever it is", 0, {"whatever it is"}},
      {"2000 letters",
       std::string(2000, 'a'),
       876,
       {std::string(876, 'a'), std::string(876, 'a'), std::string(248, 'a')}},
      {"cut after the last space", "one two three four", 9, {"one two ", "three ", "four"}},
      {"line breaks are white space", "abc\ndef\nghij", 9, {"abc\ndef\n", "ghij"}},
      {"a word longer than the budget",
       "ab abcdefghijklmnopqrstuvwxyz",
       16,
       {"ab ", "abcdefghijklmnop", "qrstuvwxyz"}},
      {"oversize first character", family + "abc", 16, {family, "abc"}},
      {"clusters are never split",
       accented + accented + accented + accented,
       7,
       {accented + accented, accented + accented}},
      {"crlf is one character", "abc\r\ndef", 4, {"abc", "\r\n", "def"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto chunks = zodarid::splitMessage(c.message, c.budget);
    EXPECT_EQ(std::vector<std::string>(chunks.begin(), chunks.end()), c.chunks);
  }
}

TEST(ChunkSplitting, WordsStayWholeAndNothingIsLost) {
  std::string message;
  // Words are "word" plus a multiple of 7919, so their lengths vary; the message ends with a space
  // and reaches at least 5000 bytes.
  for (int i = 0; message.size() < 5000; ++i) message += "word" + std::to_string(i * 7919) + " ";
  const auto chunks = zodarid::splitMessage(message, 100);
  std::string joined;
  // No chunk exceeds the budget, every chunk but the last ends at a space, and joining them gives
  // back the message exactly.
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_LE(chunks[i].size(), 100u);
    if (i + 1 < chunks.size()) {
      EXPECT_EQ(chunks[i].back(), ' ');
    }
    joined += chunks[i];
  }
  EXPECT_EQ(joined, message);
}

// The chunked writer against the system log: whole or in numbered chunks, by the byte count.
TEST_F(OSLogOutputTest, ChunkedWriterSplitsOnlyBeyondTheLimit) {
  const std::string label(100, 'L');
  ChunkedOSLogWriter writer(OSLog("orvanta", "chunks"));
  struct Case {
    const char* name;
    std::string label, message;
    std::vector<std::size_t> chunkSizes;  // empty: written whole
    bool written = true;
  };
  // With limit 1000 and a 100-byte label, 1000 bytes in total go out as one entry. One byte more
  // splits into 876 + 25, where 876 is chunkBudget(100, 1000). An empty message with a 1200-byte
  // label writes nothing.
  const Case cases[] = {
      {"exactly 1000 bytes", label, std::string(900, 'm'), {}},
      {"1001 bytes", label, std::string(901, 'm'), {876, 25}},
      {"2000 letters", label, std::string(2000, 'm'), {876, 876, 248}},
      {"empty message, label over the limit", std::string(1200, 'L'), "", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = capture_.entries().size();
    writer.write(c.label, c.message, 1000);
    const auto all = capture_.entries();
    const std::vector<OSLogEntry> entries(all.begin() + before, all.end());
    if (!c.written) {
      EXPECT_TRUE(entries.empty());
      continue;
    }
    for (const auto& entry : entries) {
      EXPECT_EQ(entry.type, platform::OSLogType::default_);
      EXPECT_EQ(entry.subsystem, "orvanta");
      EXPECT_EQ(entry.category, "chunks");
    }
    if (c.chunkSizes.empty()) {
      ASSERT_EQ(entries.size(), 1u);
      EXPECT_EQ(entries[0].message, c.label + c.message);
      continue;
    }
    ASSERT_EQ(entries.size(), c.chunkSizes.size());
    // After the label each chunk carries "[i/n#id] ": its position from 1, the count, and an id of
    // one to four lowercase hex digits without a leading zero, shared by all chunks of one
    // message.
    const std::regex prefix(R"(\[(\d+)/(\d+)#([0-9a-f]{1,4})\] )");
    std::string id, joined;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      SCOPED_TRACE(i);
      const std::string& text = entries[i].message;
      ASSERT_TRUE(text.starts_with(c.label));  // every chunk repeats the full label
      std::smatch match;
      const std::string rest = text.substr(c.label.size());
      ASSERT_TRUE(std::regex_search(rest, match, prefix, std::regex_constants::match_continuous));
      EXPECT_EQ(match[1], std::to_string(i + 1));
      EXPECT_EQ(match[2], std::to_string(entries.size()));
      if (i == 0) id = match[3];
      EXPECT_EQ(match[3], id);
      EXPECT_TRUE(id == "0" || id[0] != '0');
      // The payload after the prefix must have the expected size, so the prefix is not counted
      // against the budget.
      EXPECT_EQ(rest.size() - match.length(0), c.chunkSizes[i]);
      joined += rest.substr(match.length(0));
    }
    EXPECT_EQ(joined, c.message);
  }
}

TEST_F(OSLogOutputTest, WritersWriteNothingWhenTheDefaultTypeIsOff) {
  // The profile turns off the default type for category "quiet" only. Writers are made while it is
  // active, and it is cleared before writing, so this shows that writers keep the setting they saw
  // when made.
  platform::DeviceProfile::setCurrent(platform::DeviceProfile::fromJSON(
      R"({"logging":{"orvanta":{"quiet":{"Level":{"Enable":"Off"}}}}})"));
  ChunkedOSLogWriter chunked(OSLog("orvanta", "quiet"));
  DirectOSLogWriter direct(OSLog("orvanta", "quiet"));
  ChunkedOSLogWriter other(OSLog("orvanta", "loud"));
  platform::DeviceProfile::setCurrent(std::nullopt);
  chunked.write("label ", "short", 1000);
  chunked.write("label ", std::string(3000, 'x'), 1000);
  direct.write("label ", "short", 1000);
  other.write("label ", "heard", 1000);
  const auto entries = capture_.entries();
  // Only the writer for "loud" produced an entry.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].message, "label heard");
}

TEST(OversizeSwitch, FromTheHostAppsPreferences) {
  struct Case {
    const char* name;
    const char* info;
    bool enabled;
  };
  // A Boolean under the category decides; otherwise the subsystem's DEFAULT-OPTIONS Boolean
  // decides. A non-Boolean category value or a non-dictionary entry falls through to the default,
  // and the text "YES" counts as off.
  const Case cases[] = {
      {"no preferences", R"({})", false},
      {"preferences not a dictionary", R"({"OSLogPreferences":true})", false},
      {"other subsystem only", R"({"OSLogPreferences":{"x":{"DEFAULT-OPTIONS":
        {"Enable-Oversize-Messages":true}}}})",
       false},
      {"category false is final", R"({"OSLogPreferences":{"orvanta":{"Net":
        {"Enable-Oversize-Messages":false},"DEFAULT-OPTIONS":{"Enable-Oversize-Messages":true}}}})",
       false},
      {"default options without the category", R"({"OSLogPreferences":{"orvanta":
        {"DEFAULT-OPTIONS":{"Enable-Oversize-Messages":true}}}})",
       true},
      {"category true", R"({"OSLogPreferences":{"orvanta":{"Net":
        {"Enable-Oversize-Messages":true}}}})",
       true},
      {"category switch not a Boolean", R"({"OSLogPreferences":{"orvanta":{"Net":
        {"Enable-Oversize-Messages":1},"DEFAULT-OPTIONS":{"Enable-Oversize-Messages":true}}}})",
       true},
      {"category entry not a dictionary", R"({"OSLogPreferences":{"orvanta":{"Net":"on",
        "DEFAULT-OPTIONS":{"Enable-Oversize-Messages":true}}}})",
       true},
      {"default switch as text", R"({"OSLogPreferences":{"orvanta":
        {"DEFAULT-OPTIONS":{"Enable-Oversize-Messages":"YES"}}}})",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto info = platform::JSONSerialization::jsonObject(c.info);
    ASSERT_TRUE(info && info->asDictionary());
    EXPECT_EQ(zodarid::oversizeMessagesEnabled(*info->asDictionary(), "orvanta", "Net"), c.enabled);
  }
}

// The registry's loggers read the switch from the main bundle when they are made.
TEST_F(OSLogOutputTest, LoggersTakeTheirLimitFromTheMainBundle) {
  // The Info.json is the main bundle only while the two loggers are made; clearing it before they
  // log shows the limit is fixed when a logger is made.
  const auto bundle = home_.path() / "Bundle";
  std::filesystem::create_directories(bundle);
  std::ofstream(bundle / "Info.json") << R"({"CFBundleIdentifier":"com.example.host",
    "OSLogPreferences":{"orvanta":{"Small":{"Enable-Oversize-Messages":false},
    "DEFAULT-OPTIONS":{"Enable-Oversize-Messages":true}}}})";
  platform::Bundle::setMain(bundle);
  const auto big = std::dynamic_pointer_cast<OSLoggerBackend>(LoggerManager::logger("Big"));
  const auto small = std::dynamic_pointer_cast<OSLoggerBackend>(LoggerManager::logger("Small"));
  platform::Bundle::setMain(std::nullopt);
  ASSERT_TRUE(big && small);
  // Oversize messages on give the limit 32000; off gives 1000.
  EXPECT_EQ(big->limit(), 32000);
  EXPECT_EQ(small->limit(), 1000);

  big->info(std::string(5000, 'b'));
  small->info(std::string(5000, 's'));
  const auto entries = capture_.entries();
  // The big logger's 5000 bytes fit under 32000 and form one entry; the small logger's split into
  // six numbered chunks.
  ASSERT_EQ(entries.size(), 1u + 6u);  // whole, then 5000 bytes in chunks of under 1000
  EXPECT_TRUE(entries[0].message.ends_with(std::string(5000, 'b')));
  EXPECT_NE(entries[1].message.find("[1/6#"), std::string::npos);
}

TEST_F(OSLogOutputTest, WithADebuggerEveryLineIsWrittenWhole) {
  const auto config = LoggerManager::logger("SDK")->config();
  // The second argument marks whether a debugger is attached; with it, every line goes out whole
  // whatever the limit.
  OSLoggerBackend traced(config, true);
  OSLoggerBackend untraced(config, false);
  EXPECT_TRUE(traced.writesWholeLines());
  EXPECT_FALSE(untraced.writesWholeLines());
  traced.info(std::string(5000, 'x'), "Feed.cc", "load()", 42);
  auto entries = capture_.entries();
  ASSERT_EQ(entries.size(), 1u);
  // The whole line carries the category, the file name without its extension, the line number and
  // the function before the message.
  EXPECT_TRUE(entries[0].message.ends_with(" SDK Feed:42.load(): " + std::string(5000, 'x')));
  untraced.info(std::string(5000, 'x'), "Feed.cc", "load()", 42);
  // Without it the same 5000 bytes split into several chunks, so more than two entries exist in
  // total.
  EXPECT_GT(capture_.entries().size(), 2u);
}

// What reaches the simulator's log file, once the writer has caught up.
TEST_F(OSLogOutputTest, LinesReachTheLogFileInOrder) {
  const auto logger = LoggerManager::logger("file-order");
  for (int i = 0; i < 500; ++i) logger->info("line " + std::to_string(i));
  // Waits for the writer so the file holds every line before it is read.
  OSLog::flush();
  std::ifstream file(home_.path() / "Logs" / "system.log");
  int expected = 0;
  // Each file line is a JSON object whose message ends with ": line N" in sending order, with the
  // logger's category and the type "Default".
  for (std::string line; std::getline(file, line);) {
    const auto parsed = platform::JSONSerialization::jsonObject(line);
    ASSERT_TRUE(parsed && parsed->asDictionary()) << line;
    const auto* message = (*parsed)["message"];
    ASSERT_TRUE(message && message->asString());
    EXPECT_TRUE(message->asString()->ends_with(": line " + std::to_string(expected++)));
    EXPECT_EQ(*(*parsed)["category"], platform::Value("file-order"));
    EXPECT_EQ(*(*parsed)["type"], platform::Value("Default"));
  }
  // All 500 lines were read; a lost, repeated or reordered line would have failed a check above.
  EXPECT_EQ(expected, 500);
}

}  // namespace
