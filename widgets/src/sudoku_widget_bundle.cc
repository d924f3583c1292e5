/*
 * Ties the two medium-size widgets to their providers and content builders, and lists them in the
 * bundle with the streak widget first. Each content builder wraps its entry view with a background
 * and the deep link. From system 17 on the background goes in as the container background; before
 * that the view is padded over it.
 */
#include "sudoku_widget_bundle.h"

#include "GridWidgets/widget_settings.h"
#include "dc_widget_entry_view.h"
#include "entry_values.h"
#include "platform/ui/view.h"
#include "platform/widgetkit/availability.h"
#include "streak_provider.h"
#include "view_support.h"

namespace widgets {

namespace ui = platform::ui;

namespace {

ui::Color dcBackgroundColor(const DCEntry& entry) {
  return hexColor(entry.isDarkMode ? "#15181A" : "#F5F7FB");
}

}  // namespace

std::optional<platform::URL> widgetDeepLink() {
  // URL::string yields nothing for text it cannot parse, and then neither widget gets a tap link.
  return platform::URL::string(std::string(appURLScheme) + "://widget");
}

platform::WidgetContent dcWidgetContent(const DCEntry& entry) {
  ui::View view = DCWidgetEntryView{entry};
  // From system 17 the view goes in unpadded with the background as the container's. Earlier
  // systems get the padding and the background on the view itself.
  if (platform::systemVersionAvailable(17)) {
    return platform::WidgetContent(view)
        .containerBackground(dcBackgroundColor(entry),
                             platform::ContainerBackgroundPlacement::widget)
        .widgetURL(widgetDeepLink());
  }
  // The background reaches under every edge: the widget has no safe-area insets of its own.
  return platform::WidgetContent(view.padding().background(dcBackgroundColor(entry)))
      .widgetURL(widgetDeepLink());
}

platform::WidgetContent streakWidgetContent(const StreakEntry& entry) {
  ui::View view = StreakEntryView{entry};
  if (platform::systemVersionAvailable(17)) {
    return platform::WidgetContent(view)
        .containerBackground(streakBackground(entry),
                             platform::ContainerBackgroundPlacement::widget, ui::Alignment::center)
        .widgetURL(widgetDeepLink());
  }
  return platform::WidgetContent(
             view.padding().background(streakBackground(entry), ui::Alignment::center))
      .widgetURL(widgetDeepLink());
}

WhiteWithGradientBackground streakBackground(const StreakEntry& entry) {
  // A livingDays of 7 or more takes the red fade, with a stronger top alpha that lasts to the
  // middle. A livingDays of 0 to 6, the range of the new-user layout, takes the orange fade, which
  // ends at 0.4.
  if (entry.livingDays > 6) return makeGradientBackground(entry, "#FF0E01", 0.12, 0.5);
  return makeGradientBackground(entry, "#FF9000", 0.1, 0.4);
}

platform::WidgetConfiguration DCWidget::body() const {
  return platform::StaticConfiguration(kind, DCProvider(), dcWidgetContent)
      .configurationDisplayName(localized("daily_challenge"))
      .description(localized("widget_preview_dc_subtitle"))
      .supportedFamilies({platform::WidgetFamily::systemMedium});
}

platform::WidgetConfiguration StreakWidget::body() const {
  return platform::StaticConfiguration(kind, StreakProvider(), streakWidgetContent)
      .configurationDisplayName(localized("daily_streak"))
      .description(localized("streak_info"))
      .supportedFamilies({platform::WidgetFamily::systemMedium});
}

std::vector<platform::WidgetConfiguration> SudokuWidgetBundle::body() const {
  return {StreakWidget().body(), DCWidget().body()};
}

}  // namespace widgets
