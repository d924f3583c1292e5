// $PLATFORM_NOW's forms (epoch seconds or ISO 8601), which every program reads at start.
// Properties: parsing never crashes; what it accepts is a finite time within the years 1 to 9999,
// and the same text parses the same way again.
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/foundation/environment.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::text(data, size);
  auto seconds = platform::Clock::parse(text);
  if (!seconds) return 0;
  // 0001-01-01T00:00:00Z and 9999-12-31T23:59:59.999Z.
  constexpr double kFirst = -62135596800.0, kLast = 253402300800.0;
  fuzz::require(std::isfinite(*seconds), "an accepted time is finite");
  fuzz::require(*seconds >= kFirst - 86400 && *seconds < kLast + 86400,
                "an accepted time lies within the years 1 to 9999");
  fuzz::require(platform::Clock::parse(std::string(text)) == seconds, "parsing is repeatable");
  return 0;
}
