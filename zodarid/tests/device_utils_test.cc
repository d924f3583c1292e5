// App, device and screen facts, and the digest and marker-text helpers.
#include "OrvantaZodaRid/device_utils.h"

#include <gtest/gtest.h>

#include <barrier>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "OrvantaZodaRid/app_utils.h"
#include "OrvantaZodaRid/screen_utils.h"
#include "OrvantaZodaRid/wrappers.h"
#include "platform/apptrackingtransparency/at_tracking_manager.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/time_zone.h"
#include "platform/testing/temp_home.h"
#include "platform/uikit/application.h"

namespace {

using platform::DeviceProfile;
using zodarid::DeviceUtils;
using zodarid::ovx;
using zodarid::ovx_t;
using zodarid::ScreenUtils;

// A main bundle whose Info.json is `info`, for one test.
class MainBundle {
 public:
  // Creates the folder, writes `info` into it as Info.json and makes that folder the main bundle,
  // so the AppUtils reads see exactly this text.
  MainBundle(const std::filesystem::path& folder, std::string_view info) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "Info.json") << info;
    platform::Bundle::setMain(folder);
  }
  // Clearing the main bundle on destruction means the next case or test starts without one.
  ~MainBundle() { platform::Bundle::setMain(std::nullopt); }
};

// Identifier and version come back only when the JSON value is a string: a number or an array
// gives nullopt, just as a missing key does.
TEST(AppUtils, IdentifierAndVersionWhenTheyAreText) {
  platform::testing::TempHome home;
  struct Case {
    const char* info;
    std::optional<std::string> identifier, version;
  };
  const Case cases[] = {
      {R"({"CFBundleIdentifier":"com.example.host","CFBundleShortVersionString":"2.3"})",
       "com.example.host", "2.3"},
      {R"({})", std::nullopt, std::nullopt},
      {R"({"CFBundleIdentifier":7,"CFBundleShortVersionString":["2"]})", std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    // The bundle lives for one loop turn, so each case's destructor resets the main bundle before
    // the next case writes its own Info.json over the same folder.
    MainBundle bundle(home.path() / "Bundle", c.info);
    EXPECT_EQ(zodarid::AppUtils::bundleIdentifier(), c.identifier);
    EXPECT_EQ(zodarid::AppUtils::version(), c.version);
  }
}

// The values worked out once per process: this is the process's first and only reader of them.
TEST(DeviceUtils, OncePerProcessValues) {
  platform::testing::TempHome home;
  // The profile is installed before any DeviceUtils read, because the values checked below are the
  // ones captured on that first read.
  DeviceProfile::setCurrent(DeviceProfile::fromJSON(
      R"({"idiom":"pad","physicalMemory":3758096384,"contactsCountryCode":"de",
          "timeZone":"Asia/Tokyo","model":"iPad14,1"})"));

  // Concurrent first readers all see the one value.
  constexpr int kThreads = 8;
  // The barrier releases all eight threads together, so their first idfv() calls race, and each
  // must still get the same identifier.
  std::barrier start(kThreads);
  std::vector<std::optional<std::string>> vendors(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      vendors[i] = DeviceUtils::idfv();
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(vendors[0]);
  // Every thread's result must equal thread zero's, which was asserted non-empty just above.
  for (const auto& vendor : vendors) EXPECT_EQ(vendor, vendors[0]);

  EXPECT_TRUE(DeviceUtils::isPad());
  // physicalMemory is given in bytes and ram() reports mebibytes: 3758096384 / 1048576 = 3584.
  EXPECT_EQ(DeviceUtils::ram(), 3584u);
  // The contacts country code "de" comes back upper-cased.
  EXPECT_EQ(DeviceUtils::countryCode(), "DE");
  EXPECT_EQ(DeviceUtils::timeZoneIdentifier(), "Asia/Tokyo");
  EXPECT_EQ(DeviceUtils::deviceModel(), "iPad14,1");

  // Later changes are not seen.
  DeviceProfile::setCurrent(DeviceProfile::fromJSON(
      R"({"idiom":"phone","physicalMemory":1073741824,"contactsCountryCode":"fr",
          "timeZone":"Europe/Berlin","model":"iPhone16,1","identifierForVendor":null})"));
  // The platform itself sees the new zone, which shows that the unchanged answers below come from
  // values kept since the first read.
  EXPECT_EQ(platform::TimeZone::current().identifier(), "Europe/Berlin");
  EXPECT_EQ(DeviceUtils::timeZoneIdentifier(), "Asia/Tokyo");
  EXPECT_TRUE(DeviceUtils::isPad());
  EXPECT_EQ(DeviceUtils::ram(), 3584u);
  EXPECT_EQ(DeviceUtils::countryCode(), "DE");
  EXPECT_EQ(DeviceUtils::deviceModel(), "iPad14,1");
  // The new profile sets identifierForVendor to null, yet idfv() still returns the identifier the
  // threads read.
  EXPECT_EQ(DeviceUtils::idfv(), vendors[0]);
  // Clears the profile so later tests start from the platform default.
  DeviceProfile::setCurrent(std::nullopt);
}

TEST(DeviceUtils, AdvertisingIdentifierFollowsTheTrackingAnswer) {
  platform::testing::TempHome home;
  using Status = platform::ATTrackingManager::AuthorizationStatus;
  // For every status other than authorized, idfa() gives nullopt.
  for (Status status : {Status::notDetermined, Status::restricted, Status::denied}) {
    SCOPED_TRACE(static_cast<int>(status));
    platform::ATTrackingManager::setTrackingAuthorizationStatus(status);
    EXPECT_EQ(DeviceUtils::idfa(), std::nullopt);
  }
  // The user authorises tracking later: the next read has the identifier.
  platform::ATTrackingManager::setTrackingAuthorizationStatus(Status::authorized);
  // The status is read on each call: once tracking is authorised, the identifier appears as 36
  // characters of text.
  const auto idfa = DeviceUtils::idfa();
  ASSERT_TRUE(idfa);
  EXPECT_EQ(idfa->size(), 36u);
  EXPECT_NE(*idfa, "00000000-0000-0000-0000-000000000000");
  platform::ATTrackingManager::setTrackingAuthorizationStatus(std::nullopt);
  // Clearing the status makes idfa() empty again, so the answer follows the current status in both
  // directions.
  EXPECT_EQ(DeviceUtils::idfa(), std::nullopt);
}

TEST(ScreenUtils, MainScreenAndOrientation) {
  DeviceProfile::setCurrent(
      DeviceProfile::fromJSON(R"({"screenWidth":430,"screenHeight":932,"screenScale":3})"));
  // main() hands back the platform's own screen object, compared here by address.
  EXPECT_EQ(&ScreenUtils::main(), &platform::UIScreen::main());
  EXPECT_EQ(ScreenUtils::bounds(), platform::CGRect(0, 0, 430, 932));
  EXPECT_EQ(ScreenUtils::size(), (platform::CGSize{430, 932}));
  EXPECT_EQ(ScreenUtils::width(), 430);
  EXPECT_EQ(ScreenUtils::height(), 932);
  EXPECT_EQ(ScreenUtils::scale(), 3);
  // Both scale() and nativeScale() come out as 3, the profile's screenScale.
  EXPECT_EQ(ScreenUtils::nativeScale(), 3);

  // No scenes (an extension): portrait.
  ASSERT_TRUE(platform::UIApplication::shared().connectedScenes().empty());
  // With no connected scenes, the orientation falls back to portrait.
  EXPECT_EQ(ScreenUtils::interfaceOrientation(), platform::UIInterfaceOrientation::portrait);

  // The first window scene counts, whatever its state.
  auto plain = std::make_shared<platform::UIScene>();
  auto windowScene = std::make_shared<platform::UIWindowScene>();
  // The window scene is put in the background to show that activation state does not matter; the
  // plain UIScene connected before it is passed over because it is not a window scene.
  windowScene->setActivationState(platform::UIScene::ActivationState::background);
  platform::UIApplication::shared().connectScene(plain);
  platform::UIApplication::shared().connectScene(windowScene);
  DeviceProfile::setCurrent(
      DeviceProfile::fromJSON(R"({"screenWidth":932,"screenHeight":430,"screenScale":3})"));
  // With the window scene connected and the screen now 932 wide by 430 high, the orientation reads
  // as landscapeRight.
  EXPECT_EQ(ScreenUtils::interfaceOrientation(), platform::UIInterfaceOrientation::landscapeRight);
  // Both scenes are disconnected and the profile is cleared, so the shared application has no
  // scenes for the tests that follow.
  platform::UIApplication::shared().disconnectScene(*windowScene);
  platform::UIApplication::shared().disconnectScene(*plain);
  DeviceProfile::setCurrent(std::nullopt);
}

TEST(Wrappers, DigestsAndMarkerTexts) {
  // The MD5 test suite of RFC 1321.
  const std::pair<std::string, std::string> suite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : suite) {
    SCOPED_TRACE(text);
    // The same bytes, given as text or as Data, must give the same lowercase 32-character hex
    // digest.
    EXPECT_EQ(ovx(text).md5(), digest);
    EXPECT_EQ(ovx(platform::Data(text.begin(), text.end())).md5(), digest);
  }
  // Text is hashed as UTF-8; bytes that are no UTF-8 text give "", as bytes they hash.
  EXPECT_EQ(ovx(std::string("\xE6\x95\xB0\xE7\x8B\xAC")).md5().size(), 32u);
  const std::string broken = "\xC3\x28";
  // Text that cannot be read as UTF-8 gives the empty string instead of a digest, while the same
  // bytes wrapped as Data still hash normally.
  EXPECT_EQ(ovx(broken).md5(), "");
  EXPECT_EQ(ovx(platform::Data(broken.begin(), broken.end())).md5().size(), 32u);

  // The marker texts for string values are the fixed words "void" and "unset".
  EXPECT_EQ(ovx_t<std::string>::voidValue(), "void");
  EXPECT_EQ(ovx_t<std::string>::unsetValue(), "unset");
}

}  // namespace
