/*
 * Runs the grid push service program as a subprocess and checks its JSON on stdout, its exit code
 * and stderr. Each test has a temporary home, passed as PLATFORM_HOME, where downloaded
 * attachments land, and a loopback server whose /cat.png answers at once and /slow.png after 1.5
 * s. In these tests an image push comes back delivered with one attachment when the download
 * works, and with none when it fails, is refused or runs out of time. Bad input or options exit 2
 * with one stderr line and no stdout, and --verbose adds stderr reasons while leaving stdout the
 * same.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/json.h"
#include "platform/testing/hostile_server.h"
#include "platform/testing/loopback_server.h"
#include "platform/testing/subprocess.h"
#include "platform/testing/temp_home.h"

namespace {

namespace fs = std::filesystem;
using platform::Value;
using platform::testing::runProgram;

class GridPushServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.server().Get("/cat.png", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("png-bytes", "image/png");
    });
    server_.server().Get("/slow.png", [](const httplib::Request&, httplib::Response& res) {
      // 1.5 s is longer than the 0.2 s limits tests pass, so that download is cut off.
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      res.set_content("png-bytes", "image/png");
    });
    ASSERT_TRUE(server_.start());
  }

  platform::testing::ProgramResult run(const std::vector<std::string>& args,
                                       const std::string& input) {
    // Every run gets the temporary home through the environment, so attachment files are written
    // there.
    return runProgram(GRID_PUSH_SERVICE, args, input, {"PLATFORM_HOME=" + home_.string()});
  }
  static platform::Dictionary output(const std::string& text) {
    auto parsed = platform::JSONSerialization::jsonObject(text);
    // Anything but a JSON object on stdout yields an empty dictionary.
    return parsed && parsed->asDictionary() ? *parsed->asDictionary() : platform::Dictionary{};
  }

  platform::testing::TempHome temp_;
  // A reference into temp_, which is declared first and so is built before this binds to it.
  const fs::path& home_ = temp_.path();
  platform::testing::LoopbackServer server_;
};

TEST_F(GridPushServiceTest, ImagePushComesBackWithItsAttachment) {
  // The JSON is assembled around the server's URL, which is spliced into vmr_image_url.
  const std::string input =
      R"({"identifier":"r1","title":"T","body":"B","userInfo":{"vmr_style":"3","vmr_image_url":")" +
      server_.url("/cat.png") + R"("}})";
  auto result = run({}, input);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  auto out = output(result.out);
  EXPECT_EQ(*out.find("delivered"), Value(true));
  EXPECT_EQ(*out.find("title"), Value("T"));
  EXPECT_EQ(*out.find("body"), Value("B"));
  // userInfo is passed through as sent.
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
  std::ofstream(request)
      << R"({"identifier":"r2","title":"Hello","body":"World","userInfo":{"vmr_style":"1"}})";
  // A file argument replaces stdin, which is left empty.
  auto result = run({request.string()}, "");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  auto out = output(result.out);
  EXPECT_EQ(*out.find("title"), Value("Hello"));
  // A text push still has an "attachments" key, holding an empty array.
  EXPECT_TRUE(out.find("attachments")->asArray()->empty());
}

TEST_F(GridPushServiceTest, TimeLimitDeliversWithoutTheImage) {
  const std::string input = R"({"title":"T","userInfo":{"vmr_style":"3","vmr_image_url":")" +
                            server_.url("/slow.png") + R"("}})";
  // A 0.2 s limit against a 1.5 s answer: the push is delivered without the image.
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
  for (const char* path :
       {"/huge-length/a.png", "/endless/a.png", "/long/2147483648/a.png", "/hang/a.png"}) {
    SCOPED_TRACE(path);
    const std::string input = R"({"title":"T","userInfo":{"vmr_style":"3","vmr_image_url":")" +
                              hostile.url(path) + R"("}})";
    // The extra 30 bounds the whole run, so timedOut catches a program that hangs beyond its own 2
    // s limit.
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
    std::string says;
  };
  // Messages are matched as substrings, so some cases check only the offending part, such as the
  // second file name or the option.
  const Case cases[] = {
      {"not JSON", {}, "{nope", "the request is not valid JSON"},
      {"not an object", {}, "[1,2]", "the request must be a JSON object"},
      {"title not text", {}, R"({"title":5})", "\"title\" must be text"},
      {"userInfo not an object", {}, R"({"userInfo":"x"})", "\"userInfo\" must be a JSON object"},
      {"unknown option", {"--fast"}, "{}", "--fast"},
      {"bad time limit", {"--time-limit", "soon"}, "{}", "--time-limit: 'soon' is not a number"},
      {"time limit zero",
       {"--time-limit", "0"},
       "{}",
       "--time-limit: '0' is not a number of seconds above 0 and at most 3600"},
      {"time limit too long", {"--time-limit", "3601"}, "{}", "'3601' is not a number of seconds"},
      {"missing time limit", {"--time-limit"}, "{}", "--time-limit"},
      {"two files", {"a.json", "b.json"}, "", "b.json"},
      {"unreadable file",
       {(home_ / "missing" / "request.json").string()},
       "",
       "is not a readable regular file"},
      {"a FIFO for a file", {(home_ / "fifo").string()}, "", "is not a readable regular file"},
      {"an endless device", {"/dev/zero"}, "", "is not a readable regular file"},
      {"over 1 MB on stdin", {}, std::string(2 << 20, ' '), "over 1 MB"},
  };
  // Made before the loop, so the FIFO case meets a real FIFO rather than a missing path.
  ASSERT_EQ(::mkfifo((home_ / "fifo").c_str(), 0644), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result =
        runProgram(GRID_PUSH_SERVICE, c.args, c.input, {"PLATFORM_HOME=" + home_.string()}, 30);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 2);
    // Stdout stays empty on these errors.
    EXPECT_TRUE(result.out.empty());
    ASSERT_FALSE(result.err.empty());
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    // Stderr is exactly one line: its only newline is its last character.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  }
}

// --verbose says on stderr why the image was not attached; stdout is the same JSON either way.
TEST_F(GridPushServiceTest, VerboseSaysWhyTheImageWasNotAttached) {
  server_.server().Get("/gone.png",
                       [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  server_.server().Get("/notes.txt", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("text", "text/plain");
  });
  const std::string closedURL = "http://127.0.0.1:9/cat.png";  // the discard port: no server
  struct Case {
    const char* name;
    std::string url;
    std::string says;
  };
  // Each case names a different reason for a missing image; the malformed URL fails before any
  // download.
  const Case cases[] = {
      {"transport error", closedURL,
       "image not attached: the download of " + closedURL + " failed: "},
      {"HTTP status", server_.url("/gone.png"), "the image server answered HTTP status 404"},
      {"attachment refused", server_.url("/notes.txt"),
       "image not attached: the attachment was refused: "},
      {"not a URL", "http://[::1", "image not attached: 'http://[::1' is not a URL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input =
        R"({"title":"T","userInfo":{"vmr_style":"3","vmr_image_url":")" + c.url + R"("}})";
    // Each URL runs twice, so the test can prove --verbose changes only stderr and that the reason
    // appears only under --verbose.
    auto quiet = run({"--time-limit", "10"}, input);
    auto verbose = run({"--verbose", "--time-limit", "10"}, input);
    EXPECT_EQ(verbose.exitCode, 0) << verbose.err;
    EXPECT_EQ(verbose.out, quiet.out);
    EXPECT_EQ(*output(verbose.out).find("delivered"), Value(true));
    EXPECT_NE(verbose.err.find(c.says), std::string::npos) << verbose.err;
    EXPECT_EQ(quiet.err.find(c.says), std::string::npos) << quiet.err;
  }

  // The cache folder cannot be made: a file stands in its place.
  auto first = run(
      {}, R"({"userInfo":{"vmr_style":"3","vmr_image_url":")" + server_.url("/cat.png") + R"("}})");
  const platform::Dictionary delivered = output(first.out);
  const auto* attachments = delivered.find("attachments")->asArray();
  ASSERT_EQ(attachments->size(), 1u) << first.err;
  const fs::path caches = fs::path((*attachments)[0]["url"]->asString()->substr(7)).parent_path();
  fs::remove_all(caches);
  // A regular file takes the folder's name, so the program cannot make the folder again.
  std::ofstream(caches) << "in the way";
  auto blocked = run({"--verbose"}, R"({"userInfo":{"vmr_style":"3","vmr_image_url":")" +
                                        server_.url("/cat.png") + R"("}})");
  const platform::Dictionary blockedOut = output(blocked.out);
  EXPECT_TRUE(blockedOut.find("attachments")->asArray()->empty());
  EXPECT_NE(blocked.err.find("image not attached: the app has no caches folder"), std::string::npos)
      << blocked.err;

  // The time limit passing is said too.
  auto slow = run(
      {"--verbose", "--time-limit", "0.2"},
      R"({"userInfo":{"vmr_style":"3","vmr_image_url":")" + server_.url("/slow.png") + R"("}})");
  EXPECT_NE(slow.err.find("the time limit of 0.2 s passed"), std::string::npos) << slow.err;
}

// Under --verbose every push that ends without an image says why, and an attached file that is
// not an image of its type says so; the delivered content is the same as without --verbose.
TEST_F(GridPushServiceTest, VerboseSaysWhyNoImageCameAndWhenTheFileIsNoImage) {
  // The handlers run on the server's threads: each makes its answer there.
  server_.server().Get("/real.png", [](const httplib::Request&, httplib::Response& res) {
    // Built with an explicit byte count, so the body is exactly these 26 bytes; it is the only
    // body here that draws no remark under --verbose.
    res.set_content(std::string("\x89PNG\r\n\x1a\n-rest-of-the-image", 26), "image/png");
  });
  server_.server().Get("/empty-404.png",
                       [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  server_.server().Get("/page-404.png", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("<html>not found</html>", "text/html");
  });
  server_.server().Get("/fake.png", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("just some text", "text/plain");
  });
  server_.server().Get("/tune.mp3", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("ID3-audio", "audio/mpeg");
  });
  auto image = [&](const std::string& style, const std::string& path) {
    // The style is spliced in raw: "3" becomes a JSON number, while R"("3")" becomes text.
    return R"({"vmr_style":)" + style + R"(,"vmr_image_url":")" + server_.url(path) + R"("})";
  };
  struct Case {
    const char* name;
    std::string userInfo;
    bool attached;
    std::string says;  // empty: nothing about the image is said
  };
  // An empty 404 is not attached, but a 404 with a page, text sent as a PNG and audio are attached
  // and flagged.
  const Case cases[] = {
      {"style as a number", image("3", "/real.png"), false,
       R"("vmr_style" is 3, not decimal text, so it is read as style 1 (text))"},
      {"style out of range", image(R"("9")", "/real.png"), false,
       R"("vmr_style" '9' is not a style from 1 to 5, so it is read as style 1 (text))"},
      {"text style", image(R"("2")", "/real.png"), false,
       R"("vmr_style" '2' is a text style (style 2))"},
      {"no style", R"({"vmr_image_url":")" + server_.url("/real.png") + R"("})", false,
       R"(the push has no "vmr_style", so it is a text push (style 1))"},
      {"404 without a body", image(R"("3")", "/empty-404.png"), false,
       "image not attached: " + server_.url("/empty-404.png") +
           " came with an empty body (HTTP 404)"},
      {"404 page", image(R"("3")", "/page-404.png"), true,
       "is attached but is not PNG data: it begins \"<html>not found<\""},
      {"text saved as a PNG", image(R"("3")", "/fake.png"), true,
       "is attached but is not PNG data: it begins \"just some text\""},
      {"audio", image(R"("5")", "/tune.mp3"), true,
       "is attached as public.mp3, which is not an image type"},
      {"a real PNG", image(R"("3")", "/real.png"), true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = R"({"title":"T","userInfo":)" + c.userInfo + "}";
    auto quiet = run({"--time-limit", "10"}, input);
    auto verbose = run({"--verbose", "--time-limit", "10"}, input);
    ASSERT_EQ(verbose.exitCode, 0) << verbose.err;
    EXPECT_EQ(verbose.out, quiet.out);
    const platform::Dictionary delivered = output(verbose.out);
    const platform::Value* attachments = delivered.find("attachments");
    ASSERT_TRUE(attachments && attachments->asArray()) << verbose.out;
    EXPECT_EQ(attachments->asArray()->size(), c.attached ? 1u : 0u);
    if (c.says.empty()) {
      // With nothing expected, the word "image" must not appear in stderr at all.
      EXPECT_EQ(verbose.err.find("image"), std::string::npos) << verbose.err;
    } else {
      EXPECT_NE(verbose.err.find(c.says), std::string::npos) << verbose.err;
    }
    // Without --verbose, stderr is empty in every case.
    EXPECT_EQ(quiet.err, "");
  }
}

TEST_F(GridPushServiceTest, HelpDescribesTheProgram) {
  auto result = run({"--help"}, "");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.out.find("--time-limit"), std::string::npos);
  EXPECT_NE(result.out.find("above 0 and at most 3600"), std::string::npos);
  EXPECT_NE(result.out.find("--verbose"), std::string::npos);
  auto version = run({"--version"}, "");
  EXPECT_EQ(version.exitCode, 0);
  // Only the program name and the major version prefix are checked.
  EXPECT_EQ(version.out.rfind("grid-push-service 1.", 0), 0u) << version.out;
}

}  // namespace
