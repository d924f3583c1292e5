// The tools' command lines: each program's bad command lines get exit status 2 and one line on
// stderr naming the option and the value; --help and --version exit 0.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/subprocess.h"
#include "platform/testing/temp_home.h"

namespace {

namespace fs = std::filesystem;

// One run of a program: its arguments, the exit status expected, and a piece of text that must
// appear in stdout when the status is 0 and in stderr otherwise.
struct Case {
  std::vector<std::string> args;
  int status;
  std::string says;  // found in stderr (status 2) or stdout (status 0)
};

// Gives each test its own temporary home, which every run gets as PLATFORM_HOME.
class ToolCommandLines : public ::testing::Test {
 protected:
  // Runs `program` with every case's arguments and checks its status and text.
  void check(const std::string& program, const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      // The joined line only labels failures through SCOPED_TRACE. The arguments go to runProgram
      // as a separate list, so spaces inside one argument are kept.
      std::string line = program;
      for (const auto& arg : c.args) line += " " + arg;
      SCOPED_TRACE(line);
      // Runs with empty input, PLATFORM_HOME set to the temporary home and the push secret
      // variable set to empty. A timed-out run stops the remaining cases, because ASSERT returns
      // from check.
      const auto result = platform::testing::runProgram(
          program, c.args, "", {"PLATFORM_HOME=" + home_.string(), "ORVANTA_PUSH_SECRET="}, 20);
      ASSERT_FALSE(result.timedOut);
      EXPECT_EQ(result.exitCode, c.status) << result.err;
      // Status 0 looks in stdout; any other status, 1 included, looks in stderr.
      const std::string& text = c.status == 0 ? result.out : result.err;
      EXPECT_NE(text.find(c.says), std::string::npos) << text;
      if (c.status == 2) {
        EXPECT_EQ(result.out, "");
        // The first newline must be the last character, so stderr is one line ending in a newline.
        // For example, "a\nb\n" fails because its first newline is at 1, not 3.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
      }
    }
  }

  platform::testing::TempHome temp_;
  // Bound to the path owned by temp_, which is declared first, so it is built before this
  // reference and outlives it.
  const fs::path& home_ = temp_.path();
};

// Cases sit on both sides of the limits: 99999 and -5 fall outside 0 to 65535, and a bare --port
// lacks its value. --secret is refused on the command line, and --help is checked for two
// different phrases.
TEST_F(ToolCommandLines, LoopbackPushBackend) {
  check(PUSH_BACKEND_PROGRAM,
        {
            {{"--port", "abc"}, 2, "--port: 'abc' is not a port number"},
            {{"--port", "99999"}, 2, "--port: '99999' is not a port number (0 to 65535"},
            {{"--port", "-5"}, 2, "--port: '-5' is not a port number"},
            {{"--port"}, 2, "--port"},
            {{"--production-id", ""}, 2, "--production-id: a value is needed"},
            {{"--code", "xyz"}, 2, "--code: 'xyz' is not a whole number"},
            {{"--code", "1e3"}, 2, "--code: '1e3' is not a whole number"},
            {{"--secret", "s"}, 2, "--secret"},
            {{"--help"}, 0, "PushBackend/secret"},
            {{"--help"}, 0, "port to listen on, 0 to 65535 (default 0: any free port)"},
            {{"--version"}, 0, "loopback-push-backend 1."},
        });
}

// 100000001 is one above the largest allowed --rows, and the first case leaves --rows out.
TEST_F(ToolCommandLines, GridWidgetFixture) {
  check(FIXTURE_PROGRAM,
        {
            {{"--seed", "1"}, 2, "--rows is required"},
            {{"--rows", "-1", "--seed", "1"}, 2, "--rows: '-1' is not a whole number from 0"},
            {{"--rows", "100000001", "--seed", "1"}, 2, "'100000001' is not a whole number"},
            {{"--rows", "1", "--seed", "1x"}, 2, "--seed: '1x' is not a whole number"},
            {{"--rows", "1", "--seed", "1", "--theme", "blue"},
             2,
             "--theme: 'blue' is not one of light, dark"},
            {{"--rows", "1", "--seed", "1", "--out", ""}, 2, "--out: a value is needed"},
            {{"--help"}, 0, "AppGroups/"},
            {{"--version"}, 0, "grid-widget-fixture 1."},
        });
}

// A missing folder, a file that is not a folder and an extra positional word are each refused; the
// first case passes no arguments.
TEST_F(ToolCommandLines, LoopbackFileServer) {
  check(FILE_SERVER_PROGRAM,
        {
            {{}, 2, "--root is required"},
            {{"--root", (home_ / "none").string()}, 2, "--root: '" + (home_ / "none").string()},
            {{"--root", "/dev/null"}, 2, "'/dev/null' is not a folder"},
            {{"--root", home_.string(), "extra"}, 2, "extra"},
            {{"--help"}, 0, "/slow/NAME"},
            {{"--version"}, 0, "loopback-file-server 1."},
        });
}

TEST_F(ToolCommandLines, MakePNG) {
  check(MAKE_PNG_PROGRAM,
        {
            {{}, 2, "BYTES is required"},
            {{"1000", "x.png"}, 2, "BYTES: '1000' is not a number of bytes from 1024 to 1e+09"},
            {{"lots", "x.png"}, 2, "BYTES: 'lots' is not a number of bytes"},
            {{"2000"}, 2, "OUT.png is required"},
            {{"2000", "x.png", "y.png"}, 2, "y.png"},
            {{"--help"}, 0, "BYTES"},
            {{"--version"}, 0, "make-png 1."},
        });
  // The refused runs must not have created x.png in the working directory.
  EXPECT_FALSE(fs::exists("x.png"));
}

TEST_F(ToolCommandLines, HostileHTTPServer) {
  check(HOSTILE_SERVER_PROGRAM, {
                                    {{"--port", "1"}, 2, "--port"},
                                    {{"now"}, 2, "now"},
                                    {{"--help"}, 0, "/huge-length/NAME"},
                                    {{"--version"}, 0, "hostile-http-server 1."},
                                });
}

// 86401 is one above the 86400-second limit. A non-http scheme, a second URL and the unknown
// --verbose are refused.
TEST_F(ToolCommandLines, HostAppBaseKit) {
  check(BASE_KIT_PROGRAM,
        {
            {{"--watch-network", "-1"}, 2, "--watch-network: '-1' is not a number of seconds"},
            {{"--watch-network", "86401"}, 2, "'86401' is not a number of seconds from 0 to 86400"},
            {{"ftp://example.com/"}, 2, "URL: 'ftp://example.com/' is not an http or https URL"},
            {{"http://a/", "http://b/"}, 2, "http://b/"},
            {{"--verbose"}, 2, "--verbose"},
            {{"--help"}, 0, "--watch-network"},
            {{"--version"}, 0, "host-app-base-kit 1."},
        });
}

#ifdef PEAK_RSS_PROGRAM
// Built only when PEAK_RSS_PROGRAM is defined, and it has no --version case.
TEST_F(ToolCommandLines, PeakRSS) {
  check(PEAK_RSS_PROGRAM, {
                              {{}, 2, "COMMAND is needed"},
                              {{"--breakdown"}, 2, "COMMAND is needed"},
                              {{"--fast", "true"}, 2, "--fast"},
                              {{"--help"}, 0, "peak-footprint-kib"},
                          });
}
#endif

}  // namespace
