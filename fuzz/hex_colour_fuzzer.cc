// Colours from hex texts ("#RRGGBB" or "#AARRGGBB"), as the widgets' theme values give them.
// Properties: never crashes; every component lies in 0...1; a plain "#RRGGBB" gives exactly its
// bytes, opaque.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "widget_helper.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::text(data, size);
  const platform::UIColor colour = widgets::WidgetHelper::colorFromHex(text);
  for (double component : {colour.red(), colour.green(), colour.blue(), colour.alpha()}) {
    fuzz::require(component >= 0 && component <= 1, "every component lies in 0...1");
  }
  const bool plain =
      text.size() == 7 && text[0] == '#' && std::all_of(text.begin() + 1, text.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c));
      });
  if (plain) {
    const unsigned long rgb = std::stoul(std::string(text.substr(1)), nullptr, 16);
    fuzz::require(colour == platform::UIColor(((rgb >> 16) & 0xff) / 255.0,
                                              ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, 1),
                  "#RRGGBB gives its bytes, opaque");
  }
  return 0;
}
