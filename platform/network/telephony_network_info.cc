/*
 * Reads the device profile afresh on each call and copies its raw per-service technology
 * dictionary into a plain map.
 */
#include "platform/network/telephony_network_info.h"

#include "platform/foundation/environment.h"

namespace platform {

std::optional<std::map<std::string, std::string>>
CTTelephonyNetworkInfo::serviceCurrentRadioAccessTechnology() const {
  const DeviceProfile profile = DeviceProfile::current();
  const Value* value = profile.raw.find("serviceCurrentRadioAccessTechnology");
  const Dictionary* services = value ? value->asDictionary() : nullptr;
  // A missing key or a non-dictionary value gives nullopt; an empty dictionary gives an empty map
  // instead.
  if (!services) return std::nullopt;
  std::map<std::string, std::string> technologies;
  for (const auto& [service, technology] : *services) {
    if (const std::string* text = technology.asString()) technologies.emplace(service, *text);
  }
  return technologies;
}

}  // namespace platform
