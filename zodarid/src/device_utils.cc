/*
 * Reports device facts: interface idiom, advertising and vendor identifiers, memory, country code,
 * time zone and hardware model. All but the advertising identifier are computed on first use and
 * kept for the life of the process. The advertising identifier is read on each call, so it follows
 * the current tracking authorisation. A vendor identifier the device does not give, a country code
 * or a failed model lookup is stored as it is and never retried.
 */
#include "OrvantaZodaRid/device_utils.h"

#include "platform/adsupport/as_identifier_manager.h"
#include "platform/apptrackingtransparency/at_tracking_manager.h"
#include "platform/contacts/cn_contacts_user_defaults.h"
#include "platform/foundation/process_info.h"
#include "platform/foundation/text.h"
#include "platform/foundation/time_zone.h"
#include "platform/kernel/kernel.h"
#include "platform/uikit/ui_device.h"

namespace zodarid {

// Each value worked out once is a function-local static: its initialisation runs once, and
// concurrent first readers wait for it.

bool DeviceUtils::isPad() {
  static const bool pad =
      platform::UIDevice::current().userInterfaceIdiom() == platform::UIUserInterfaceIdiom::pad;
  return pad;
}

std::optional<std::string> DeviceUtils::idfa() {
  // Any status other than authorized, including not yet determined, gives nothing.
  if (platform::ATTrackingManager::trackingAuthorizationStatus() !=
      platform::ATTrackingManager::AuthorizationStatus::authorized) {
    return std::nullopt;
  }
  return platform::ASIdentifierManager::sharedManager().advertisingIdentifier().uuidString();
}

std::optional<std::string> DeviceUtils::idfv() {
  // When the device gives no vendor identifier, that absence is what is cached.
  static const std::optional<std::string> identifier = []() -> std::optional<std::string> {
    const auto uuid = platform::UIDevice::current().identifierForVendor();
    return uuid ? std::optional<std::string>(uuid->uuidString()) : std::nullopt;
  }();
  return identifier;
}

std::uint64_t DeviceUtils::ram() {
  // Shifting by 20 turns bytes into mebibytes, rounding down: 6442450944 bytes gives 6144.
  static const std::uint64_t mebibytes =
      platform::ProcessInfo::processInfo().physicalMemory() >> 20;
  return mebibytes;
}

std::string DeviceUtils::countryCode() {
  static const std::string code = [] {
    // Only ASCII letters change case, so "us" becomes "US".
    return platform::asciiUppercased(
        platform::CNContactsUserDefaults::sharedDefaults().countryCode());
  }();
  return code;
}

std::string DeviceUtils::timeZoneIdentifier() {
  static const std::string identifier = platform::TimeZone::current().identifier();
  return identifier;
}

std::string DeviceUtils::deviceModel() {
  static const std::string model = [] {
    platform::utsname info{};
    std::string text;
    // A failed uname leaves the model empty for the rest of the process.
    if (platform::uname(&info) != 0) return text;
    // Every non-zero byte of the field, in order: zero bytes are skipped, not taken as the end.
    for (char byte : info.machine) {
      if (byte != 0) text += byte;
    }
    return text;
  }();
  return model;
}

}  // namespace zodarid
