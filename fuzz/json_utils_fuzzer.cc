// The base kit's JSON utilities over a server's reply text. Properties: parsing never crashes;
// a parsed reply is a dictionary whose typed reads never fail; written back with jsonToString it
// parses to an equal value.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "OrvantaZodaRid/json.h"
#include "fuzz_support.h"
#include "platform/foundation/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the reading options (fragments allowed or not).
  const unsigned options = (data[0] & 1) ? platform::JSONSerialization::fragmentsAllowed : 0;
  auto parsed = zodarid::JSONUtils::parseJSON(fuzz::text(data + 1, size - 1), options);
  if (!parsed) {
    fuzz::require(!parsed.error().errorDescription().empty(), "a failure says why");
    return 0;
  }
  const zodarid::JSON& json = parsed.value();
  for (const auto& [key, value] : json.dictionary()) {
    (void)value;
    json.value<std::string>(key);
    json.value<bool>(key);
    json.value<long long>(key);
    json.value<double>(key);
    json.value<platform::NSNumber>(key);
    json.value<std::vector<std::string>>(key);
    json.value<std::map<std::string, long long>>(key);
    json.mapArray(key);
    json.map(key, [](const zodarid::JSON& nested) { return nested.isEmpty(); });
  }
  for (unsigned writing : {0u, 1u, 3u}) {  // compact, pretty, pretty with sorted keys
    auto text = zodarid::JSONUtils::jsonToString(platform::Value(json.dictionary()), writing);
    fuzz::require(text.hasValue(), "a parsed reply can be written again");
    auto again = zodarid::JSONUtils::parseJSON(text.value(), 0);
    fuzz::require(again && again.value() == json, "a reply written again parses equal");
  }
  return 0;
}
