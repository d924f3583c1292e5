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
#include "platform/testing/subprocess.h"
#include "platform/testing/temp_home.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::runProgram;

class HostAppPushTest : public ::testing::Test {
 protected:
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

TEST_F(HostAppPushTest, BadCommandLinesExitTwoNamingTheProblem) {
  const std::string file = write("a-file", "not a folder").string();
  const std::string missing = (home_ / "missing").string();
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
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
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
  }
  EXPECT_FALSE(fs::exists(missing));
  for (const char* flag : {"--help", "--version"}) {
    auto result = run({flag});
    EXPECT_EQ(result.exitCode, 0) << flag;
    EXPECT_NE(result.out.find("host-app-push"), std::string::npos) << result.out;
  }
}

// loopback-push-backend running in the background with `args`; stopped when destroyed.
class BackendProgram {
 public:
  BackendProgram(const fs::path& home, std::vector<std::string> args) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      setenv("PLATFORM_HOME", home.c_str(), 1);
      unsetenv("ORVANTA_PUSH_SECRET");
      std::vector<char*> argv{const_cast<char*>(PUSH_BACKEND_PROGRAM)};
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(PUSH_BACKEND_PROGRAM, argv.data());
      _exit(127);
    }
    close(out[1]);
    // Its first line is its base URL.
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') url_ += c;
    out_ = out[0];
  }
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
      backend.emplace(home_, c.backendArgs);
      url = backend->url();
    }
    auto result =
        runProgram(HOST_APP_PUSH, {"--backend", url}, "",
                   {"PLATFORM_HOME=" + home_.string(), "ORVANTA_PUSH_SECRET=", "TZ=UTC"}, 60);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("walkthrough done"), std::string::npos);
  }
  walkThroughWithDefaults();
}

// Too few file descriptors for the walkthrough are named as such, before anything is sent.
TEST_F(HostAppPushTest, AShortageOfFileDescriptorsIsNamed) {
  auto result = runProgram("/bin/sh", {"-c", std::string("ulimit -n 20 && exec ") + HOST_APP_PUSH},
                           "", {"PLATFORM_HOME=" + home_.string(), "TZ=UTC"}, 60);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("file descriptors, but the limit (ulimit -n) is 20"), std::string::npos)
      << result.err;
  EXPECT_EQ(result.out.find("velmar/v1/token_register"), std::string::npos);
}

}  // namespace
