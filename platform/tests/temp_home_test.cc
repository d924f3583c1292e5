// The homes tests run in: each test program gets a fresh one from ctest, and TempHome gives a
// test its own, then hands the program's back.
#include "platform/testing/temp_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/environment.h"
#include "platform/oslog/os_log.h"

namespace {

namespace fs = std::filesystem;

std::string homeVariable() {
  const char* home = std::getenv("PLATFORM_HOME");
  return home ? home : "";
}

// Run by ctest, the program has a home of its own that is neither the developer's nor another
// program's: a folder made for this run.
TEST(TestHomes, TheProgramRunsInAFreshHomeOfItsOwn) {
  const std::string home = homeVariable();
  ASSERT_FALSE(home.empty()) << "the test program was started without $PLATFORM_HOME";
  EXPECT_NE(fs::path(home).filename().string().find("orvanta-test-home-"), std::string::npos)
      << home;
  EXPECT_TRUE(fs::is_directory(home)) << home;
  EXPECT_EQ(platform::platformHome(), fs::path(home));
}

TEST(TestHomes, TempHomeGivesBackTheHomeItReplaced) {
  const std::string programHome = homeVariable();
  fs::path outer, inner;
  {
    platform::testing::TempHome first;
    outer = first.path();
    EXPECT_EQ(homeVariable(), outer.string());
    EXPECT_TRUE(fs::is_directory(outer));
    {
      platform::testing::TempHome second;
      inner = second.path();
      EXPECT_NE(inner, outer);
      EXPECT_EQ(platform::platformHome(), inner);
      std::ofstream(inner / "state") << "written by a test";
    }
    EXPECT_EQ(homeVariable(), outer.string());
    EXPECT_FALSE(fs::exists(inner));
    // A line logged now goes to the home of the moment and is written before that home goes.
    platform::OSLog("com.orvanta.test", "TempHome")
        .log(platform::OSLogType::error, "%{public}s", {"last words"});
  }
  EXPECT_EQ(homeVariable(), programHome);
  EXPECT_FALSE(fs::exists(outer));
}

}  // namespace
