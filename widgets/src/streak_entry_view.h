// The streak widget's views: the entry view in its two layouts, the sentence with one value
// emphasised, and the background of a base colour under a top-to-bottom fade.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/view.h"
#include "streak_models.h"

namespace widgets {

// The streak colours of one palette. A plain value: copies may go to any thread.
struct StreakPalette {
  platform::ui::Color mainText;
  platform::ui::Color dimmedText;      // weekday label of an incomplete day
  platform::ui::Color incompleteTint;  // an incomplete day's image
  platform::ui::Color countdownTitle;
  platform::ui::Color fireLit;     // fire status when won today
  platform::ui::Color fireNotLit;  // fire status when not won today
  platform::ui::Color background;  // base colour under the fade

  // The dark palette when `isDarkMode`, else the light one.
  static StreakPalette make(bool isDarkMode);
};

// A sentence whose "[p1]" shows `p1Value` in the highlight style. A plain value: copies may go to
// any thread.
struct HighlightPlaceholderText {
  std::string template_;  // the sentence, holding "[p1]" once ("template" is a C++ keyword)
  std::string p1Value;
  platform::ui::Font highlightFont;
  platform::ui::Color highlightColor;
  platform::ui::Font normalFont;
  platform::ui::Color normalColor;

  // Without "[p1]": the whole sentence in the normal style, tagged "highlight.whole". With it:
  // a row on the first text baseline of the part before (left out when empty), the value and
  // the part after (left out when empty), tagged "highlight.before", "highlight.value" and
  // "highlight.after"; later "[p1]"s stay in the part after.
  platform::ui::View body() const;
  operator platform::ui::View() const { return body(); }  // NOLINT: it is a view
};

// A base colour filling the space under a linear gradient from top to bottom. A plain value: copies
// may go to any thread.
struct WhiteWithGradientBackground {
  std::vector<platform::ui::Gradient::Stop> gradientStops;
  platform::ui::Color bgColor;

  platform::ui::View body() const;
  operator platform::ui::View() const { return body(); }  // NOLINT: it is a view
};

// The background of `entry`'s palette base colour under `hex` fading from `topAlpha` at the top
// to nothing at `middleLocation` and below.
WhiteWithGradientBackground makeGradientBackground(const StreakEntry& entry, std::string_view hex,
                                                   double topAlpha, double middleLocation);

// The streak widget's entry view in the medium family. A plain value: copies may go to any
// thread; its body is built on the thread that draws it. Its colours follow the entry's
// isDarkMode while its images always take their light variant.
struct StreakEntryView {
  StreakEntry entry;

  // The localized "widget_fire_is_lit_today" when won today, else "widget_fire_light_today".
  std::string fireStatusText() const;
  // The localized "mon" ... "sun" for weekNum 1 ... 7; any other number gives "mon"'s text.
  static std::string weekdayLabel(std::int64_t weekNum);

  // The new-user layout (livingDays 6 or less, tagged "streak.newUser": "streak.countdownTitle",
  // "streak.daysLeft", "streak.fireNotStart") or the streak layout (tagged "streak.layout":
  // "streak.header", "streak.count", "streak.unit", "streak.status", "streak.headerImage",
  // "streak.row" with each cell tagged by its id's uuidString and "cell.label", "cell.image").
  platform::ui::View body() const;
  operator platform::ui::View() const { return body(); }  // NOLINT: the entry view is a view
};

}  // namespace widgets
