// The widget extension's bundle and its two widgets: the streak widget and the daily-challenge
// calendar widget, each with its content builder, background and deep link.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dc_provider.h"
#include "platform/foundation/url.h"
#include "platform/widgetkit/widget_configuration.h"
#include "streak_entry_view.h"
#include "streak_models.h"

namespace widgets {

// The URL a tap on either widget opens: appURLScheme + "://widget", or nothing when that text
// is not a URL.
std::optional<platform::URL> widgetDeepLink();

// What the host draws for a daily-challenge entry: the calendar view, its flat background
// ("#15181A" dark, "#F5F7FB" light) and the deep link; from system 17.0 on the background is the
// container background, before it the view is padded by the default amount over the background.
platform::WidgetContent dcWidgetContent(const DCEntry& entry);
// The same for a streak entry, with streakBackground() as its background.
platform::WidgetContent streakWidgetContent(const StreakEntry& entry);
// The streak widget's background: a red fade ("#FF0E01" from 0.12 to nothing at the middle)
// once livingDays is over 6, else an orange one ("#FF9000" from 0.1 to nothing at 0.4).
WhiteWithGradientBackground streakBackground(const StreakEntry& entry);

// The daily-challenge calendar widget. A plain value: copies may go to any thread.
struct DCWidget {
  std::string kind = "DCWidget";
  // DCProvider with dcWidgetContent, named by "daily_challenge" and described by
  // "widget_preview_dc_subtitle" from the main bundle's strings, medium family only.
  platform::WidgetConfiguration body() const;
};

// The streak widget. A plain value: copies may go to any thread.
struct StreakWidget {
  std::string kind = "StreakWidget";
  // StreakProvider with streakWidgetContent, named by "daily_streak" and described by
  // "streak_info", medium family only.
  platform::WidgetConfiguration body() const;
};

// The extension's widget bundle. A plain value: copies may go to any thread.
struct SudokuWidgetBundle {
  // The streak widget, then the daily-challenge widget, each of its default kind.
  std::vector<platform::WidgetConfiguration> body() const;
};

}  // namespace widgets
