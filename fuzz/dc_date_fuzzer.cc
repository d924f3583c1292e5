// The daily-challenge dates in the game database ("MM/DD/YYYY" texts the main app wrote).
// Properties: parsing never crashes; an accepted date is three whole numbers, and writing them
// back in the same form parses to the same date.
#include <algorithm>
#include <cstdint>
#include <string>

#include "dc_widget_helper.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::text(data, size);
  auto date = widgets::DCWidgetHelper::parseDCDate(text);
  if (!date) return 0;
  fuzz::require(std::count(text.begin(), text.end(), '/') == 2, "a date has three parts");
  const std::string written = std::to_string(date->month) + "/" + std::to_string(date->day) + "/" +
                              std::to_string(date->year);
  fuzz::require(widgets::DCWidgetHelper::parseDCDate(written) == date,
                "a date written back parses to itself");
  return 0;
}
