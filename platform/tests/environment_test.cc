#include "platform/foundation/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/foundation/bundle.h"
#include "platform/foundation/file_manager.h"
#include "platform/uikit/ui_device.h"

namespace {

namespace fs = std::filesystem;
using platform::Clock;

class TempHome : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("env-test-" + std::to_string(::getpid()));
    fs::create_directories(home_);
    setenv("PLATFORM_HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("PLATFORM_HOME");
    fs::remove_all(home_);
  }
  void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  fs::path home_;
};

TEST(Clock, ParsesEpochAndISOForms) {
  struct Case {
    const char* text;
    std::optional<double> seconds;
  };
  const Case cases[] = {
      {"0", 0},
      {"1700000000.5", 1700000000.5},
      {"2024-03-10T12:00:00Z", 1710072000},
      {"2024-03-10T12:00:00+01:00", 1710068400},
      {"2024-03-10T12:00:00.25Z", 1710072000.25},
      {"2024-03-10 12:00", std::nullopt},
      {"yesterday", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Clock::parse(c.text), c.seconds);
  }
}

TEST(Clock, FixedNowWinsOverTheEnvironment) {
  setenv("PLATFORM_NOW", "1000", 1);
  EXPECT_EQ(Clock::now(), 1000);
  Clock::setNow(42);
  EXPECT_EQ(Clock::now(), 42);
  Clock::setNow(std::nullopt);
  unsetenv("PLATFORM_NOW");
  EXPECT_GT(Clock::now(), 1.7e9);
}

TEST_F(TempHome, DeviceProfileFromFileWithDefaultsForWhatIsMissing) {
  EXPECT_EQ(platform::DeviceProfile::current().systemVersion, "17.4");
  writeFile(home_ / "Device.json",
            R"({"systemVersion":"16.2","interfaceStyle":"dark","screenScale":"x"})");
  auto profile = platform::DeviceProfile::current();
  EXPECT_EQ(profile.systemVersion, "16.2");
  EXPECT_EQ(profile.interfaceStyle, "dark");
  EXPECT_EQ(profile.screenScale, 3);
  EXPECT_EQ(profile.model, "iPhone16,1");
  writeFile(home_ / "Device.json", "not json");
  EXPECT_EQ(platform::DeviceProfile::current().systemVersion, "17.4");
}

TEST_F(TempHome, ContainersExistExactlyWhenTheirFolderDoes) {
  auto& files = platform::FileManager::defaultManager();
  EXPECT_FALSE(files.containerURL("group.test"));
  fs::create_directories(home_ / "AppGroups" / "group.test");
  auto url = files.containerURL("group.test");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->path(), (home_ / "AppGroups" / "group.test").string());
  EXPECT_FALSE(files.containerURL("../AppGroups/group.test"));
  auto caches = files.cachesDirectory();
  ASSERT_TRUE(caches);
  EXPECT_TRUE(fs::is_directory(caches->path()));
  EXPECT_EQ(caches->path().rfind(home_.string(), 0), 0u);
}

TEST_F(TempHome, BundleStringsAssetsAndSafeNames) {
  writeFile(home_ / "b" / "Info.json", R"({"CFBundleIdentifier":"com.test.app"})");
  writeFile(home_ / "b" / "strings" / "en.json", R"({"hello":"Hello"})");
  writeFile(home_ / "b" / "assets" / "ring.svg", "<svg/>");
  writeFile(home_ / "secret.svg", "<svg/>");
  platform::Bundle bundle(home_ / "b");
  EXPECT_EQ(bundle.bundleIdentifier(), "com.test.app");
  EXPECT_EQ(bundle.localizedString("hello"), "Hello");
  EXPECT_EQ(bundle.localizedString("missing_key"), "missing_key");
  EXPECT_TRUE(bundle.assetPath("ring"));
  EXPECT_FALSE(bundle.assetPath("../../secret"));
  EXPECT_FALSE(bundle.assetPath("nothing"));

  // Resources by name and extension: the bundle folder, then assets/; never outside the bundle.
  writeFile(home_ / "b" / "icon.png", "png");
  writeFile(home_ / "b" / "assets" / "art.png", "png");
  writeFile(home_ / "secret.png", "png");
  writeFile(home_ / "b" / "README", "text");
  std::filesystem::create_directories(home_ / "b" / "folder.png");
  struct Case {
    const char* name;
    const char* extension;
    std::optional<std::filesystem::path> path;
  };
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

TEST(UIDevice, GenericModelAndVersionFollowTheProfile) {
  platform::DeviceProfile pad;
  pad.idiom = "pad";
  pad.model = "iPad14,1";
  pad.systemVersion = "17.4.1";
  platform::DeviceProfile::setCurrent(pad);
  auto& device = platform::UIDevice::current();
  EXPECT_EQ(device.model(), "iPad");
  EXPECT_EQ(device.userInterfaceIdiom(), platform::UIUserInterfaceIdiom::pad);
  EXPECT_EQ(device.systemVersion(), "17.4.1");
  platform::DeviceProfile::setCurrent(platform::DeviceProfile{});
  EXPECT_EQ(device.model(), "iPhone");
  platform::DeviceProfile::setCurrent(std::nullopt);
}

}  // namespace
