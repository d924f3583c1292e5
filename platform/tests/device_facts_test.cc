// Device facts the simulator gives: memory, contacts country, tracking answer, advertising and
// vendor identifiers, UUID text.
#include <gtest/gtest.h>

#include <barrier>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "platform/adsupport/as_identifier_manager.h"
#include "platform/apptrackingtransparency/at_tracking_manager.h"
#include "platform/contacts/cn_contacts_user_defaults.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/locale.h"
#include "platform/foundation/process_info.h"
#include "platform/foundation/stored_uuid.h"
#include "platform/foundation/uuid.h"
#include "platform/testing/temp_home.h"
#include "platform/uikit/ui_device.h"

namespace {

using platform::DeviceProfile;
using platform::UUID;
using Status = platform::ATTrackingManager::AuthorizationStatus;

// A device profile for one test.
class Profile {
 public:
  // The profile is active for the object's lifetime and is cleared when the scope ends, even when
  // a failed ASSERT returns early.
  explicit Profile(std::string_view json) {
    DeviceProfile::setCurrent(DeviceProfile::fromJSON(json));
  }
  ~Profile() { DeviceProfile::setCurrent(std::nullopt); }
};

TEST(UUIDText, ParsesTheCanonicalFormOnly) {
  const UUID made;
  // The text from uuidString must parse back to an equal UUID.
  EXPECT_EQ(UUID::fromString(made.uuidString()), made);
  const auto lower = UUID::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
  ASSERT_TRUE(lower);
  // Lower-case hex is accepted, and uuidString prints upper case.
  EXPECT_EQ(lower->uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  // Rejected: empty text, no hyphens, one digit short, a letter that is not hex, and an underscore
  // in place of a hyphen.
  for (const char* bad :
       {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
        "G621E1F8-C36C-495A-93FC-0C247A3E6E5F", "E621E1F8-C36C-495A-93FC_0C247A3E6E5F"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(UUID::fromString(bad));
  }
}

TEST(StoredUUID, MadeOnceAndKeptWhateverTheRace) {
  platform::testing::TempHome home;
  const auto file = home.path() / "Some" / "Identifier";
  constexpr int kThreads = 8;
  // The barrier releases all eight threads together, so they race to create the same missing file.
  std::barrier start(kThreads);
  std::vector<std::optional<UUID>> got(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      got[i] = platform::storedUUID(file);
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(got[0]);
  // Every thread must end up with one and the same identifier, and a later call must read it back.
  for (const auto& identifier : got) EXPECT_EQ(identifier, got[0]);
  EXPECT_EQ(platform::storedUUID(file), got[0]);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
    ++files;
  EXPECT_EQ(files, 1u);  // no temporary left behind

  // A folder where the file should be: nothing, rather than a made-up identifier each time.
  std::filesystem::create_directories(home.path() / "Blocked" / "Identifier");
  EXPECT_FALSE(platform::storedUUID(home.path() / "Blocked" / "Identifier"));
}

TEST(DeviceFacts, VendorIdentifierPerVendorAndFromTheProfile) {
  // A fresh home means the vendor identifier is created within this test.
  platform::testing::TempHome home;
  auto& device = platform::UIDevice::current();
  const auto first = device.identifierForVendor();
  ASSERT_TRUE(first);
  EXPECT_EQ(device.identifierForVendor(), first);
  {
    // A profile value overrides the stored identifier, and a JSON null makes the device report
    // none.
    Profile profile(R"({"identifierForVendor":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})");
    EXPECT_EQ(device.identifierForVendor()->uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  }
  {
    Profile profile(R"({"identifierForVendor":null})");
    EXPECT_FALSE(device.identifierForVendor());
  }
  // Another vendor's app gets another identifier; the same vendor's the same.
  const auto bundle = home.path() / "OtherVendor";
  std::filesystem::create_directories(bundle);
  // Each write replaces Info.json, and setMain reloads it; the first two bundle identifiers differ
  // only in their last part and must share one vendor identifier.
  std::ofstream(bundle / "Info.json") << R"({"CFBundleIdentifier":"net.example.game"})";
  platform::Bundle::setMain(bundle);
  const auto other = device.identifierForVendor();
  std::ofstream(bundle / "Info.json") << R"({"CFBundleIdentifier":"net.example.other"})";
  platform::Bundle::setMain(bundle);
  const auto sameVendor = device.identifierForVendor();
  // A bundle identifier of ".." would name a parent folder, so the device returns nothing.
  std::ofstream(bundle / "Info.json") << R"({"CFBundleIdentifier":".."})";
  platform::Bundle::setMain(bundle);
  const auto dots = device.identifierForVendor();
  // The main bundle is reset before the asserts, so a failing ASSERT_TRUE cannot leave this bundle
  // in place for later tests.
  platform::Bundle::setMain(std::nullopt);
  ASSERT_TRUE(other);
  EXPECT_NE(other, first);
  EXPECT_EQ(sameVendor, other);
  EXPECT_FALSE(dots);  // never a folder outside Vendors/
}

TEST(DeviceFacts, AdvertisingIdentifierOnlyWhileTrackingIsAuthorised) {
  platform::testing::TempHome home;
  auto& manager = platform::ASIdentifierManager::sharedManager();
  // zero is what the test expects from the manager whenever tracking is not authorised.
  const UUID zero(std::array<std::uint8_t, 16>{});
  EXPECT_EQ(platform::ATTrackingManager::trackingAuthorizationStatus(), Status::notDetermined);
  EXPECT_EQ(manager.advertisingIdentifier(), zero);
  {
    Profile profile(R"({"trackingAuthorizationStatus":"denied"})");
    EXPECT_EQ(platform::ATTrackingManager::trackingAuthorizationStatus(), Status::denied);
  }
  {
    // The status can also be given as a number; 1 reads as restricted.
    Profile profile(R"({"trackingAuthorizationStatus":1})");
    EXPECT_EQ(platform::ATTrackingManager::trackingAuthorizationStatus(), Status::restricted);
  }
  // Set in code, the status outlasts the profile scopes; once it is authorised the identifier is
  // created and kept, so two reads agree.
  platform::ATTrackingManager::setTrackingAuthorizationStatus(Status::authorized);
  const UUID stored = manager.advertisingIdentifier();
  EXPECT_NE(stored, zero);
  EXPECT_EQ(manager.advertisingIdentifier(), stored);
  {
    Profile profile(R"({"advertisingIdentifier":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})");
    EXPECT_EQ(manager.advertisingIdentifier().uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  }
  // Clearing the code setting brings the status back to not determined, and the zero identifier
  // returns.
  platform::ATTrackingManager::setTrackingAuthorizationStatus(std::nullopt);
  EXPECT_EQ(manager.advertisingIdentifier(), zero);
}

TEST(DeviceFacts, CountryCodeAndMemory) {
  auto& contacts = platform::CNContactsUserDefaults::sharedDefaults();
  // The country is the locale's region in lower case: a script part is skipped, a numeric region
  // is kept as it is, no region gives empty text, and @ keywords are ignored.
  const std::pair<const char*, const char*> locales[] = {{"de_DE", "de"},
                                                         {"zh_Hans_CN", "cn"},
                                                         {"es_419", "419"},
                                                         {"en", ""},
                                                         {"sr_Latn_RS@x=y", "rs"}};
  for (const auto& [locale, country] : locales) {
    SCOPED_TRACE(locale);
    platform::Locale::setCurrent(locale);
    EXPECT_EQ(contacts.countryCode(), country);
  }
  platform::Locale::setCurrent(std::nullopt);
  {
    // The profile's contactsCountryCode wins over the locale, and physicalMemory is read as a JSON
    // number.
    Profile profile(R"({"contactsCountryCode":"fr","physicalMemory":3758096384})");
    EXPECT_EQ(contacts.countryCode(), "fr");
    EXPECT_EQ(platform::ProcessInfo::processInfo().physicalMemory(), 3758096384u);
  }
  {
    Profile profile(R"({"physicalMemory":"lots"})");
    // A value of the wrong type is ignored, and the host's own memory is reported instead.
    EXPECT_GT(platform::ProcessInfo::processInfo().physicalMemory(), 0u);  // the host's
  }
}

}  // namespace
