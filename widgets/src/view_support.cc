/*
 * Thin bridges from hex colour text and string-table keys to UI colours and texts. Colours pass
 * through WidgetHelper::colorFromHex and then platform::uiColor.
 */
#include "view_support.h"

#include "platform/foundation/bundle.h"
#include "platform/uikit/color_bridge.h"
#include "widget_helper.h"

namespace widgets {

platform::ui::Color hexColor(std::string_view hex) {
  return platform::uiColor(WidgetHelper::colorFromHex(hex));
}

platform::ui::Color hexColor(std::string_view hex, double alpha) {
  // Any alpha pair in an eight-digit hex is overridden by `alpha`.
  return platform::uiColor(WidgetHelper::colorFromHex(hex).withAlphaComponent(alpha));
}

std::string localized(std::string_view key) {
  return platform::Bundle::main().localizedString(key);
}

platform::ui::Text localizedText(std::string_view key,
                                 const std::vector<platform::FormatArgument>& arguments) {
  return platform::ui::Text(platform::stringWithFormat(localized(key), arguments));
}

}  // namespace widgets
