#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/json.h"
#include "platform/testing/hostile_server.h"
#include "platform/testing/loopback_server.h"
#include "platform/testing/subprocess.h"

namespace {

namespace fs = std::filesystem;
using platform::Value;
using platform::testing::runProgram;

class GridPushServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("grid-push-" + std::to_string(::getpid()));
    fs::create_directories(home_);
    server_.server().Get("/cat.png", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("png-bytes", "image/png");
    });
    server_.server().Get("/slow.png", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      res.set_content("png-bytes", "image/png");
    });
    ASSERT_TRUE(server_.start());
  }
  void TearDown() override { fs::remove_all(home_); }

  platform::testing::ProgramResult run(const std::vector<std::string>& args, const std::string& input) {
    return runProgram(GRID_PUSH_SERVICE, args, input, {"PLATFORM_HOME=" + home_.string()});
  }
  static platform::Dictionary output(const std::string& text) {
    auto parsed = platform::JSONSerialization::jsonObject(text);
    return parsed && parsed->asDictionary() ? *parsed->asDictionary() : platform::Dictionary{};
  }

  fs::path home_;
  platform::testing::LoopbackServer server_;
};

TEST_F(GridPushServiceTest, ImagePushComesBackWithItsAttachment) {
  const std::string input = R"({"identifier":"r1","title":"T","body":"B","userInfo":{"vmr_style":"3","vmr_image_url":")" +
                            server_.url("/cat.png") + R"("}})";
  auto result = run({}, input);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  auto out = output(result.out);
  EXPECT_EQ(*out.find("delivered"), Value(true));
  EXPECT_EQ(*out.find("title"), Value("T"));
  EXPECT_EQ(*out.find("body"), Value("B"));
  EXPECT_EQ(*(*out.find("userInfo"))["vmr_style"], Value("3"));
  const auto* attachments = out.find("attachments")->asArray();
  ASSERT_EQ(attachments->size(), 1u);
  const Value& attachment = (*attachments)[0];
  EXPECT_EQ(*attachment["identifier"], Value("attachment"));
  EXPECT_EQ(*attachment["type"], Value("public.png"));
  const std::string url = *attachment["url"]->asString();
  ASSERT_EQ(url.rfind("file://" + home_.string(), 0), 0u) << url;
  EXPECT_TRUE(fs::exists(url.substr(7)));
}

TEST_F(GridPushServiceTest, TextPushFromAFileComesBackUnchanged) {
  const fs::path request = home_ / "request.json";
  std::ofstream(request) << R"({"identifier":"r2","title":"Hello","body":"World","userInfo":{"vmr_style":"1"}})";
  auto result = run({request.string()}, "");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  auto out = output(result.out);
  EXPECT_EQ(*out.find("title"), Value("Hello"));
  EXPECT_TRUE(out.find("attachments")->asArray()->empty());
}

TEST_F(GridPushServiceTest, TimeLimitDeliversWithoutTheImage) {
  const std::string input = R"({"title":"T","userInfo":{"vmr_style":"3","vmr_image_url":")" +
                            server_.url("/slow.png") + R"("}})";
  auto result = run({"--time-limit", "0.2"}, input);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  auto out = output(result.out);
  EXPECT_EQ(*out.find("delivered"), Value(true));
  EXPECT_TRUE(out.find("attachments")->asArray()->empty());
}

// Hostile image servers: the program delivers the push without its image and exits normally
// (a huge announced length used to abort it), a server that never answers is left to the time
// limit, and the request is never a FIFO or an endless file.
TEST_F(GridPushServiceTest, HostileImageServersStillDeliver) {
  platform::testing::HostileServer hostile;
  for (const char* path : {"/huge-length/a.png", "/endless/a.png", "/long/2147483648/a.png",
                           "/hang/a.png"}) {
    SCOPED_TRACE(path);
    const std::string input = R"({"title":"T","userInfo":{"vmr_style":"3","vmr_image_url":")" +
                              hostile.url(path) + R"("}})";
    auto result = runProgram(GRID_PUSH_SERVICE, {"--time-limit", "2"}, input,
                             {"PLATFORM_HOME=" + home_.string()}, 30);
    ASSERT_FALSE(result.timedOut);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto out = output(result.out);
    EXPECT_EQ(*out.find("delivered"), Value(true));
    EXPECT_TRUE(out.find("attachments")->asArray()->empty());
  }
}

TEST_F(GridPushServiceTest, BadInputAndOptionsExitTwoWithOneLine) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
  };
  const Case cases[] = {
      {"not JSON", {}, "{nope"},
      {"not an object", {}, "[1,2]"},
      {"title not text", {}, R"({"title":5})"},
      {"userInfo not an object", {}, R"({"userInfo":"x"})"},
      {"unknown option", {"--fast"}, "{}"},
      {"bad time limit", {"--time-limit", "soon"}, "{}"},
      {"missing time limit", {"--time-limit"}, "{}"},
      {"unreadable file", {"/nonexistent/request.json"}, ""},
      {"a FIFO for a file", {(home_ / "fifo").string()}, ""},
      {"an endless device", {"/dev/zero"}, ""},
      {"over 1 MB on stdin", {}, std::string(2 << 20, ' ')},
  };
  ASSERT_EQ(::mkfifo((home_ / "fifo").c_str(), 0644), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = runProgram(GRID_PUSH_SERVICE, c.args, c.input,
                             {"PLATFORM_HOME=" + home_.string()}, 30);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.out.empty());
    ASSERT_FALSE(result.err.empty());
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  }
}

TEST_F(GridPushServiceTest, HelpDescribesTheProgram) {
  auto result = run({"--help"}, "");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.out.find("--time-limit"), std::string::npos);
}

}  // namespace
