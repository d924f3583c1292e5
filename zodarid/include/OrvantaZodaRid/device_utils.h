// Facts about the device.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zodarid {

// The device's identity and resources. Static only. The values marked "once" are worked out by
// their first reader (concurrent first readers wait for that one computation) and returned
// unchanged for the rest of the process; the others ask the platform on every read. Safe from any
// thread.
class DeviceUtils {
 public:
  DeviceUtils() = delete;

  // Whether the device has the tablet idiom. Once.
  static bool isPad();
  // The advertising identifier's text while the user lets the app track them (tracking
  // authorised), else nothing. The authorisation is tested on every read, so an answer given
  // later counts at once.
  static std::optional<std::string> idfa();
  // The identifier for the vendor's apps as text; nothing when the device gives none. Once.
  static std::optional<std::string> idfv();
  // The physical memory in whole mebibytes, rounded down. Once.
  static std::uint64_t ram();
  // The contacts country code, in upper case. Once.
  static std::string countryCode();
  // The current time zone's identifier at the first read; a later change is not seen. Once.
  static std::string timeZoneIdentifier();
  // The hardware model identifier from the kernel's system-information record. Once.
  static std::string deviceModel();
};

}  // namespace zodarid
