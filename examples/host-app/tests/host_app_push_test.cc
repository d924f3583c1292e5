// host-app-push's local-notification commands, run as the program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/json.h"
#include "platform/testing/subprocess.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::runProgram;

class HostAppPushTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("host-app-push-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_);
  }
  void TearDown() override { fs::remove_all(home_); }

  platform::testing::ProgramResult run(const std::vector<std::string>& args) {
    return runProgram(
        HOST_APP_PUSH, args, "",
        {"PLATFORM_HOME=" + home_.string(), "PLATFORM_NOW=2026-03-27T10:00:00Z", "TZ=UTC"});
  }
  fs::path write(const std::string& name, const std::string& text) {
    std::ofstream(home_ / name) << text;
    return home_ / name;
  }
  // The pending requests as `pending` prints them.
  platform::Array pending() {
    auto result = run({"pending"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    auto parsed = platform::JSONSerialization::jsonObject(result.out);
    return parsed && parsed->asArray() ? *parsed->asArray() : platform::Array{};
  }

  fs::path home_;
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto result = run({"schedule", c.file});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
  }
  EXPECT_TRUE(pending().empty());
  EXPECT_EQ(run({"schedule"}).exitCode, 2);
  EXPECT_EQ(run({"unknown"}).exitCode, 2);
}

TEST_F(HostAppPushTest, ScheduleListRemoveAndPrune) {
  auto daily = write("daily.json", R"({"id":"daily","alarmTime":1774602000000,"isRepeat":true,
      "repeatInterval":86400000,"contentMap":{"a":{"title":"T","content":"B"}}})");
  // 2026-03-27T11:00Z: later today, so rule 1 leaves day 0 out.
  auto streak = write("streak.json", R"({"id":"streak","alarmTime":1774609200000,"isRepeat":true,
      "disturbType":1,"contentMap":{"a":{"title":"S","content":"Keep it"}}})");
  ASSERT_EQ(run({"schedule", daily.string()}).exitCode, 0);
  auto scheduled = run({"--home", home_.string(), "schedule", streak.string()});
  ASSERT_EQ(scheduled.exitCode, 0) << scheduled.err;
  EXPECT_NE(scheduled.out.find("streak1 streak2"), std::string::npos) << scheduled.out;

  auto requests = pending();
  ASSERT_EQ(requests.size(), 21u);
  const platform::Value& first = requests[0];
  EXPECT_EQ(*first["identifier"], platform::Value("daily"));
  EXPECT_EQ(*first["nextFireDate"], platform::Value("2026-03-28T09:00:00Z"));
  EXPECT_EQ(*first["repeats"], platform::Value(true));
  EXPECT_EQ(*first["title"], platform::Value("T"));
  EXPECT_EQ(*first["body"], platform::Value("B"));
  EXPECT_EQ(*(*first["userInfo"])["vmr_id"], platform::Value("daily"));
  EXPECT_EQ(*requests[1]["identifier"], platform::Value("streak1"));
  EXPECT_EQ(*requests[1]["nextFireDate"], platform::Value("2026-03-28T11:00:00Z"));
  EXPECT_EQ(*requests[1]["repeats"], platform::Value(false));

  EXPECT_EQ(run({"remove", "streak"}).exitCode, 1);
  EXPECT_EQ(run({"remove", "streak20"}).exitCode, 0);
  EXPECT_EQ(pending().size(), 20u);
  auto pruned = run({"prune"});
  EXPECT_EQ(pruned.exitCode, 0);
  EXPECT_NE(pruned.out.find("nothing to remove"), std::string::npos) << pruned.out;
  EXPECT_EQ(pending().size(), 20u);
}

TEST_F(HostAppPushTest, WalkthroughPlaysTheWholeAppSideLife) {
  auto result = runProgram(HOST_APP_PUSH, {"--home", home_.string()}, "", {"TZ=UTC"}, 60);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::string& out = result.out;
  auto count = [&](const std::string& text) {
    std::size_t n = 0;
    for (auto at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("event  vmr_live_activity_permission [\"have_permission\": \"yes\""), 1u);
  EXPECT_EQ(count("event  vmr_app_start "), 1u);
  EXPECT_EQ(count("event  vmr_push_click "), 2u);
  EXPECT_EQ(count("\"type\": \"local\""), 2u);  // the event and its log line
  EXPECT_EQ(count("\"type\": \"online\""), 2u);
  EXPECT_EQ(count("event  vmr_live_activity_click [\"type\": \"daily_challenge\""), 1u);
  EXPECT_EQ(count("log    didBecomeActive"), 3u);
  EXPECT_NE(out.find("app    icon badge 0"), std::string::npos);
  // The failing endpoint: sent, then retried twice, 2 and 4 seconds apart (real time).
  EXPECT_EQ(count("[LastActivity] failure: HTTP 500, retry "), 3u);
  const auto retried = out.find("retried ", out.find("app    record sent at "));
  ASSERT_NE(retried, std::string::npos) << out;
  const double first = std::stod(out.substr(retried + 8));
  const double second = std::stod(out.substr(out.find("then ", retried) + 5));
  EXPECT_NEAR(first, 2.0, 0.5);
  EXPECT_NEAR(second, 4.0, 0.5);
  EXPECT_EQ(count("(dismissal: immediate, no final content)"), 3u);
  EXPECT_EQ(count("启动令牌上报结果：old  pushToStartToken: "), 4u);
  EXPECT_EQ(count("[Token] pushToStartToken register success: "), 3u);
  EXPECT_EQ(count("live_activity_token_register  accepted"), 3u);
  EXPECT_EQ(count("REFUSED"), 0u);
  EXPECT_NE(out.find("walkthrough done"), std::string::npos);
}

TEST_F(HostAppPushTest, WalkthroughOptionsAreChecked) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> environment;
    const char* says;
  };
  const Case cases[] = {
      {{"--backend", "not a url"}, {}, "--backend: not a URL"},
      {{"--backend", "http://127.0.0.1:9/"},
       {"ORVANTA_PUSH_SECRET="},
       "$ORVANTA_PUSH_SECRET is not set"},
      {{"--key-id", "k", "pending"}, {}, "belong to the walkthrough only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    auto environment = c.environment;
    environment.push_back("PLATFORM_HOME=" + home_.string());
    auto result = runProgram(HOST_APP_PUSH, c.args, "", environment);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
  }
}

}  // namespace
