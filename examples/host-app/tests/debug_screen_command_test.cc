// host-app-push debug-screen, run as the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/subprocess.h"
#include "platform/testing/temp_home.h"

namespace {

namespace fs = std::filesystem;

class DebugScreenCommand : public ::testing::Test {
 protected:
  // Every run shares this home, a clock fixed at 10:00 UTC and the UTC time zone, so a request
  // scheduled by one run is drawn by the next.
  platform::testing::ProgramResult run(const std::vector<std::string>& args) {
    return platform::testing::runProgram(
        HOST_APP_PUSH, args, "",
        {"PLATFORM_HOME=" + home_.string(), "PLATFORM_NOW=2026-03-27T10:00:00Z", "TZ=UTC"});
  }

  // The width and height a PNG file's header gives, or {0, 0}.
  static std::pair<std::uint32_t, std::uint32_t> pngSize(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char header[24] = {};
    // A file shorter than the 24 bytes that reach the end of the height field fails the read and
    // yields {0, 0}, which no size check accepts.
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return {0, 0};
    // Reads four bytes starting at `at` as a big-endian number; a PNG header keeps the width at
    // byte 16 and the height at byte 20.
    auto be = [&](int at) {
      return std::uint32_t(header[at]) << 24 | std::uint32_t(header[at + 1]) << 16 |
             std::uint32_t(header[at + 2]) << 8 | header[at + 3];
    };
    return {be(16), be(20)};
  }

  platform::testing::TempHome temp_;
  // temp_ is declared first, so it is built before this reference binds to its path.
  const fs::path& home_ = temp_.path();
};

TEST_F(DebugScreenCommand, DrawsThePendingListOrSaysWhyNot) {
  std::ofstream(home_ / "daily.json") << R"({"id":"daily","alarmTime":1774602000000,
      "isRepeat":true,"repeatInterval":86400000,"contentMap":{"a":{"title":"T","content":"B"}}})";
  // One pending request gives the drawn screen something to list and its "1 pending request" line.
  ASSERT_EQ(run({"schedule", (home_ / "daily.json").string()}).exitCode, 0);

  const fs::path png = home_ / "screen.png";
  auto drawn = run({"debug-screen", "--out", png.string()});
  ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
  EXPECT_NE(drawn.out.find("1 pending request"), std::string::npos) << drawn.out;
  EXPECT_EQ(pngSize(png), (std::pair<std::uint32_t, std::uint32_t>{1179, 2556}));

  // A directory with a .png name is refused with exit 2 as not a regular file, so nothing is
  // written into it or over it.
  fs::create_directories(home_ / "folder.png");
  auto folder = run({"debug-screen", "--out", (home_ / "folder.png").string()});
  EXPECT_EQ(folder.exitCode, 2);
  EXPECT_NE(folder.err.find("not a regular file"), std::string::npos) << folder.err;
  // Leaving out --out is a command-line error, which also exits 2.
  EXPECT_EQ(run({"debug-screen"}).exitCode, 2);

  // A Device.json that puts the scene in the background makes the command fail with 1. The PNG is
  // removed first, so the exists check can only find a newly written file.
  std::ofstream(home_ / "Device.json") << R"({"sceneActivationState":"background"})";
  fs::remove(png);
  auto background = run({"debug-screen", "--out", png.string()});
  EXPECT_EQ(background.exitCode, 1);
  EXPECT_NE(background.err.find("not foreground-active"), std::string::npos) << background.err;
  EXPECT_FALSE(fs::exists(png));
}

}  // namespace
