// What the widget views share: colours from hex text and texts from the main bundle's strings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/string_format.h"
#include "platform/ui/color.h"
#include "platform/ui/text.h"

namespace widgets {

// The opaque colour of `hex` ("#RRGGBB"), by WidgetHelper::colorFromHex.
platform::ui::Color hexColor(std::string_view hex);
// The colour of `hex` with its alpha replaced by `alpha`.
platform::ui::Color hexColor(std::string_view hex, double alpha);

// The main bundle's default-table text for `key` (the key itself when the table lacks it).
std::string localized(std::string_view key);

// A localizable text: the localized format of `key` with `arguments` in its placeholders, so
// Text "%lld" with 5 shows the table's "%lld" filled with 5.
platform::ui::Text localizedText(std::string_view key,
                                 const std::vector<platform::FormatArgument>& arguments = {});

}  // namespace widgets
