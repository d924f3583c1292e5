/*
 * Exercises the platform's environment-facing code against a throwaway home folder. It covers how
 * Clock turns epoch or ISO 8601 text into seconds and how it lets PLATFORM_NOW or a fixed time
 * override the real clock. It covers how DeviceProfile, FileManager and Bundle find files that the
 * fixture writes under home_. Tests that change process-wide state clear it again before they end,
 * so later tests in the same process see the defaults. These are environment variables,
 * Clock::setNow and DeviceProfile::setCurrent.
 */
#include "platform/foundation/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/foundation/bundle.h"
#include "platform/foundation/file_manager.h"
#include "platform/testing/temp_home.h"
#include "platform/uikit/ui_device.h"

namespace {

namespace fs = std::filesystem;
using platform::Clock;

// Fixture giving each test a fresh temporary home; files written under home_ are the ones
// DeviceProfile, FileManager and Bundle are expected to find.
class TempHome : public ::testing::Test {
 protected:
  void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the platform reads the file back.
    std::ofstream(path) << text;
  }
  platform::testing::TempHome temp_;
  // A reference into temp_, valid only because temp_ is declared above and so is constructed
  // first; swapping the two members would bind home_ to an object not yet built.
  const fs::path& home_ = temp_.path();
};

TEST(Clock, ParsesEpochAndISOForms) {
  struct Case {
    const char* text;
    std::optional<double> seconds;
  };
  // Expected seconds since the epoch, or nullopt for refused text. An offset is taken off the
  // local time: 12:00 at +01:00 is 3600 seconds before 12:00Z (1710072000 - 3600 = 1710068400),
  // and at -0530 it is 19800 seconds after (1710091800). Text without a zone, 30 February, month
  // 13, hour 24 and trailing junk are refused, while 29 February 2024 is accepted.
  const Case cases[] = {
      {"0", 0},
      {"1700000000.5", 1700000000.5},
      {"2024-03-10T12:00:00Z", 1710072000},
      {"2024-03-10T12:00:00+01:00", 1710068400},
      {"2024-03-10T12:00:00.25Z", 1710072000.25},
      {"2024-03-10T12:00:00-0530", 1710091800},
      {"-1.5", -1.5},
      {"1e3", 1000},
      {"2024-03-10 12:00", std::nullopt},
      {"yesterday", std::nullopt},
      // Not a time at all: refused, never a garbage date.
      {"nan", std::nullopt},
      {"inf", std::nullopt},
      {"-infinity", std::nullopt},
      {"1e400", std::nullopt},
      {"0x10", std::nullopt},
      {"1e20", std::nullopt},
      {"2026-02-30T00:00:00Z", std::nullopt},
      {"2026-13-01T00:00:00Z", std::nullopt},
      {"2026-01-01T24:00:00Z", std::nullopt},
      {"2026-01-01T12:00:00+05:30junk", std::nullopt},
      {"2026-01-01T12:00:00", std::nullopt},
      {"2024-02-29T00:00:00Z", 1709164800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Exact optional<double> comparison: an empty result matches only nullopt, and a value must
    // equal the expected seconds exactly.
    EXPECT_EQ(Clock::parse(c.text), c.seconds);
  }
}

TEST(Clock, AnUnusableEnvironmentClockIsNamed) {
  // The third argument overwrites any value already set. An impossible date makes
  // environmentProblem return a message quoting the offending text; a valid date or an unset
  // variable yields no problem.
  setenv("PLATFORM_NOW", "2026-02-30T00:00:00Z", 1);
  auto problem = Clock::environmentProblem();
  ASSERT_TRUE(problem);
  EXPECT_NE(problem->find("'2026-02-30T00:00:00Z'"), std::string::npos);
  setenv("PLATFORM_NOW", "2026-02-28T00:00:00Z", 1);
  EXPECT_FALSE(Clock::environmentProblem());
  unsetenv("PLATFORM_NOW");
  EXPECT_FALSE(Clock::environmentProblem());
}

TEST(Clock, FixedNowWinsOverTheEnvironment) {
  setenv("PLATFORM_NOW", "1000", 1);
  EXPECT_EQ(Clock::now(), 1000);
  // A time fixed in code takes precedence over PLATFORM_NOW, which still holds 1000 here; passing
  // nullopt removes it again.
  Clock::setNow(42);
  EXPECT_EQ(Clock::now(), 42);
  Clock::setNow(std::nullopt);
  unsetenv("PLATFORM_NOW");
  // With both overrides gone, now() falls back to the real clock; the bound only rules out a
  // leftover override or zero.
  EXPECT_GT(Clock::now(), 1.7e9);
}

TEST_F(TempHome, DeviceProfileFromFileWithDefaultsForWhatIsMissing) {
  // Before Device.json exists, current() returns the built-in defaults.
  EXPECT_EQ(platform::DeviceProfile::current().systemVersion, "17.4");
  writeFile(home_ / "Device.json",
            R"({"systemVersion":"16.2","interfaceStyle":"dark","screenScale":"x"})");
  auto profile = platform::DeviceProfile::current();
  EXPECT_EQ(profile.systemVersion, "16.2");
  EXPECT_EQ(profile.interfaceStyle, "dark");
  // screenScale was given as text, so only that field keeps its default of 3 while the valid
  // fields from the file are used; model, absent from the file, also keeps its default.
  EXPECT_EQ(profile.screenScale, 3);
  EXPECT_EQ(profile.model, "iPhone16,1");
  writeFile(home_ / "Device.json", "not json");
  // Unparsable contents fall back to the defaults as a whole, and the changed answer shows
  // current() reads the file again on each call.
  EXPECT_EQ(platform::DeviceProfile::current().systemVersion, "17.4");
}

TEST_F(TempHome, ContainersExistExactlyWhenTheirFolderDoes) {
  auto& files = platform::FileManager::defaultManager();
  // No container until its folder exists under AppGroups.
  EXPECT_FALSE(files.containerURL("group.test"));
  fs::create_directories(home_ / "AppGroups" / "group.test");
  auto url = files.containerURL("group.test");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->path(), (home_ / "AppGroups" / "group.test").string());
  // A group name with a parent step is refused even though it would lead to the same existing
  // folder.
  EXPECT_FALSE(files.containerURL("../AppGroups/group.test"));
  auto caches = files.cachesDirectory();
  ASSERT_TRUE(caches);
  EXPECT_TRUE(fs::is_directory(caches->path()));
  // rfind from position 0 is a prefix test: the caches folder must lie inside the temporary home.
  EXPECT_EQ(caches->path().rfind(home_.string(), 0), 0u);
}

TEST_F(TempHome, BundleStringsAssetsAndSafeNames) {
  writeFile(home_ / "b" / "Info.json", R"({"CFBundleIdentifier":"com.test.app"})");
  writeFile(home_ / "b" / "strings" / "en.json", R"({"hello":"Hello"})");
  writeFile(home_ / "b" / "assets" / "ring.png", "png");
  writeFile(home_ / "secret.png", "png");
  platform::Bundle bundle(home_ / "b");
  EXPECT_EQ(bundle.bundleIdentifier(), "com.test.app");
  EXPECT_EQ(bundle.localizedString("hello"), "Hello");
  // An unknown key comes back unchanged as its own text.
  EXPECT_EQ(bundle.localizedString("missing_key"), "missing_key");
  EXPECT_TRUE(bundle.assetPath("ring"));
  // Steps that would leave the bundle are refused although secret.png exists.
  EXPECT_FALSE(bundle.assetPath("../../secret"));
  EXPECT_FALSE(bundle.assetPath("nothing"));

  // Resources by name and extension: the bundle folder, then assets/; never outside the bundle.
  writeFile(home_ / "b" / "icon.png", "png");
  writeFile(home_ / "b" / "assets" / "art.png", "png");
  writeFile(home_ / "secret.png", "png");
  writeFile(home_ / "b" / "README", "text");
  // A directory whose name matches name.extension must not count as a resource.
  std::filesystem::create_directories(home_ / "b" / "folder.png");
  struct Case {
    const char* name;
    const char* extension;
    std::optional<std::filesystem::path> path;
  };
  // Lookup tries the bundle folder before assets/, and an empty extension means the bare name. A
  // traversal in the name or the extension, a bare "..", an empty name, a wrong extension and a
  // directory all give no URL.
  const Case cases[] = {
      {"icon", "png", home_ / "b" / "icon.png"},
      {"art", "png", home_ / "b" / "assets" / "art.png"},
      {"README", "", home_ / "b" / "README"},
      {"icon", "jpg", std::nullopt},
      {"folder", "png", std::nullopt},
      {"../secret", "png", std::nullopt},
      {"..", "png", std::nullopt},
      {"icon", "png/../../secret.png", std::nullopt},
      {"", "png", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "." + c.extension);
    auto url = bundle.url(c.name, c.extension);
    ASSERT_EQ(url.has_value(), c.path.has_value());
    if (url) {
      EXPECT_TRUE(url->isFileURL());
      EXPECT_EQ(url->path(), c.path->string());
    }
  }
}

TEST_F(TempHome, BundleAssetsHaveOneFilePerScale) {
  const fs::path assets = home_ / "b" / "assets";
  for (const char* file : {"all@1x.png", "all@2x.png", "all@3x.png", "all.png", "plain.png",
                           "ends@1x.png", "ends@3x.png", "sharp@3x.png", "all.svg", "svg.svg"}) {
    writeFile(assets / file, "png");
  }
  fs::create_directories(assets / "folder@2x.png");
  platform::Bundle bundle(home_ / "b");
  using Files = std::vector<platform::AssetFile>;
  // When @1x, @2x and @3x files exist, all.png is left out and each file is paired with its scale.
  // A name without a scale suffix counts as scale 1, while SVG files and directories give no files
  // at all.
  EXPECT_EQ(
      bundle.assetFiles("all"),
      (Files{{assets / "all@1x.png", 1}, {assets / "all@2x.png", 2}, {assets / "all@3x.png", 3}}));
  EXPECT_EQ(bundle.assetFiles("plain"), (Files{{assets / "plain.png", 1}}));
  EXPECT_EQ(bundle.assetFiles("svg"), Files{});
  EXPECT_EQ(bundle.assetFiles("folder"), Files{});

  struct Case {
    const char* name;
    double scale;
    std::optional<fs::path> file;  // under assets/
  };
  // An exact scale match wins. Otherwise the next larger scale is used (2.5 gives @3x, and 2 for
  // ends gives @3x), the smallest below the range (0.5 gives @1x), and the largest above it (4
  // gives @3x). A lone @3x file or an unscaled file serves any scale. Names leading out of assets/
  // are refused even when they resolve back into it.
  const Case cases[] = {
      {"all", 1, "all@1x.png"},     {"all", 2, "all@2x.png"},
      {"all", 3, "all@3x.png"},     {"all", 2.5, "all@3x.png"},
      {"all", 0.5, "all@1x.png"},   {"all", 4, "all@3x.png"},
      {"plain", 3, "plain.png"},    {"ends", 2, "ends@3x.png"},
      {"ends", 1, "ends@1x.png"},   {"sharp", 1, "sharp@3x.png"},
      {"nothing", 1, std::nullopt}, {"../b/assets/all", 1, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.scale));
    auto file = bundle.assetPath(c.name, c.scale);
    ASSERT_EQ(file.has_value(), c.file.has_value());
    if (file) {
      EXPECT_EQ(file->path, assets / *c.file);
    }
  }
}

TEST(UIDevice, GenericModelAndVersionFollowTheProfile) {
  platform::DeviceProfile pad;
  pad.idiom = "pad";
  pad.model = "iPad14,1";
  pad.systemVersion = "17.4.1";
  // The override applies to the whole process; the device fetched next answers from whatever
  // profile is current at each call.
  platform::DeviceProfile::setCurrent(pad);
  auto& device = platform::UIDevice::current();
  EXPECT_EQ(device.model(), "iPad");
  EXPECT_EQ(device.userInterfaceIdiom(), platform::UIUserInterfaceIdiom::pad);
  EXPECT_EQ(device.systemVersion(), "17.4.1");
  // A default-constructed profile gives the generic model "iPhone", and the same device reference
  // reflects it without being fetched again.
  platform::DeviceProfile::setCurrent(platform::DeviceProfile{});
  EXPECT_EQ(device.model(), "iPhone");
  // nullopt drops the override so later tests no longer see it.
  platform::DeviceProfile::setCurrent(std::nullopt);
}

}  // namespace
