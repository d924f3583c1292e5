/*
 * Draws the streak widget from one StreakEntry. StreakEntryView::body picks a palette from the
 * entry's dark-mode flag and then one of two layouts. Entries with at most six living days get a
 * countdown to the first week; the rest get the streak count, today's fire status and a row of day
 * cells. HighlightPlaceholderText splits a localized template around a marker so the inserted
 * value gets its own font. The gradient background lays a fading tint over the palette's
 * background colour.
 */
#include "streak_entry_view.h"

#include <utility>

#include "platform/ui/environment_values.h"
#include "platform/ui/image.h"
#include "platform/ui/stacks.h"
#include "platform/ui/text.h"
#include "view_support.h"

namespace widgets {

namespace ui = platform::ui;

namespace {

// The marker HighlightPlaceholderText replaces with its value; only the first occurrence is split
// out.
constexpr std::string_view kPlaceholder = "[p1]";
using Weight = ui::Font::Weight;

ui::View newUserLayout(const StreakEntry& entry, const StreakPalette& palette) {
  ui::View title = ui::Text(localized("widget_fire_countdown_text"))
                       .font(ui::Font::system(20, Weight::bold))
                       .foregroundColor(palette.countdownTitle)
                       .lineLimit(std::nullopt)
                       .multilineTextAlignment(ui::TextAlignment::leading)
                       .id("streak.countdownTitle")
                       .fixedSize(false, true);
  // Days left to seven: 4 living days show "3", 6 show "1".
  ui::View daysLeft =
      ui::View(HighlightPlaceholderText{.template_ = localized("widget_fire_days_left"),
                                        .p1Value = std::to_string(7 - entry.livingDays),
                                        .highlightFont = ui::Font::system(40, Weight::heavy),
                                        .highlightColor = palette.mainText,
                                        .normalFont = ui::Font::system(20, Weight::bold),
                                        .normalColor = palette.mainText})
          .id("streak.daysLeft");
  // The spacer pushes the days-left line to the bottom of the column, away from the title.
  ui::View countdownTexts =
      ui::VStack(ui::HorizontalAlignment::leading, 0, {title, ui::Spacer(), daysLeft});
  ui::View fire = ui::Image("streak_fire_not_start")
                      .resizable()
                      .id("streak.fireNotStart")
                      .scaledToFit()
                      .frame(ui::FixedFrame{128, 128});
  return ui::HStack(ui::VerticalAlignment::center, 0, {countdownTexts, ui::Spacer(), fire})
      .id("streak.newUser");
}

ui::View streakHeader(const StreakEntryView& view, const StreakPalette& palette) {
  const StreakEntry& entry = view.entry;
  ui::View count = localizedText("%lld", {entry.streakDays})
                       .font(ui::Font::system(40, Weight::heavy))
                       .foregroundColor(palette.mainText)
                       .id("streak.count");
  // "time_unit_day" for 0 or 1 streak days, "days" from 2 on.
  ui::View unit = ui::Text(localized(entry.streakDays < 2 ? "time_unit_day" : "days"))
                      .font(ui::Font::system(20, Weight::bold))
                      .foregroundColor(palette.mainText)
                      .id("streak.unit");
  // The status colour follows the same isWinToday flag as the status text and the header image.
  ui::View status = localizedText("%@", {view.fireStatusText()})
                        .font(ui::Font::system(17, Weight::bold))
                        .foregroundColor(entry.isWinToday ? palette.fireLit : palette.fireNotLit)
                        .id("streak.status");
  ui::View texts =
      ui::VStack(ui::HorizontalAlignment::leading,
                 {ui::HStack(ui::VerticalAlignment::lastTextBaseline, 8, {count, unit}), status});
  ui::View image = ui::Image(entry.isWinToday ? "streak_today" : "streak_not_today")
                       .resizable()
                       .id("streak.headerImage")
                       .scaledToFit()
                       .frame(ui::FixedFrame{64, 64});
  return ui::HStack(ui::VerticalAlignment::center, {texts, ui::Spacer(), image})
      .id("streak.header");
}

ui::View cycleDayCell(const StreakDayInfo& info, const StreakPalette& palette) {
  ui::View label =
      localizedText("%@", {StreakEntryView::weekdayLabel(info.weekNum)})
          .font(ui::Font::system(12, info.isComplete ? Weight::semibold : Weight::regular))
          .foregroundColor(info.isComplete ? palette.mainText : palette.dimmedText)
          .id("cell.label");
  ui::View image;
  if (info.isGift) {
    // Gift cells build the name from the finish state, "day_finish_gift" or "day_not_finish_gift",
    // at 24 points square with 2 points above.
    image = ui::Image(std::string(info.isComplete ? "day_finish" : "day_not_finish") + "_gift")
                .resizable()
                .id("cell.image")
                .scaledToFit()
                .frame(ui::FixedFrame{24, 24})
                .padding(ui::Edge::top, 2);
  } else if (info.isComplete) {
    image = ui::Image("day_finish")
                .resizable()
                .id("cell.image")
                .scaledToFill()
                .frame(ui::FixedFrame{22, 22});
  } else {
    // Template rendering lets the palette's tint recolour the not-finished image, so it follows
    // the palette in both modes.
    image = ui::Image("day_not_finish")
                .renderingMode(ui::Image::TemplateRenderingMode::template_)
                .resizable()
                .id("cell.image")
                .foregroundColor(palette.incompleteTint)
                .scaledToFit()
                .frame(ui::FixedFrame{22, 22});
  }
  // Gift cells sit tighter, 2 points between label and image instead of 4; the cell's id is the
  // day's UUID text.
  return ui::VStack(ui::HorizontalAlignment::center, info.isGift ? 2 : 4, {label, image})
      .id(info.id.uuidString());
}

ui::View streakLayout(const StreakEntryView& view, const StreakPalette& palette) {
  std::vector<ui::View> children{streakHeader(view, palette), ui::Spacer()};
  // The day row appears only when the entry has a day list; a spacer follows every non-gift cell,
  // so a gift cell sits right against the next cell while the others are spread apart.
  if (view.entry.dayInfos) {
    std::vector<ui::View> cells;
    for (const StreakDayInfo& info : *view.entry.dayInfos) {
      cells.push_back(cycleDayCell(info, palette));
      if (!info.isGift) cells.push_back(ui::Spacer());
    }
    children.push_back(ui::HStack(ui::VerticalAlignment::top, std::move(cells)).id("streak.row"));
  }
  return ui::VStack(ui::HorizontalAlignment::center, std::move(children)).id("streak.layout");
}

}  // namespace

// The light colours are the defaults; dark mode replaces the text, tint and background colours, so
// the countdown and fire colours are the same in both.
StreakPalette StreakPalette::make(bool isDarkMode) {
  StreakPalette palette{
      .mainText = hexColor("#2D3138"),
      .dimmedText = hexColor("#A7ABB3"),
      .incompleteTint = hexColor("#D3D5DB"),
      .countdownTitle = hexColor("#F85877"),
      .fireLit = hexColor("#F69708"),
      .fireNotLit = hexColor("#F85877"),
      .background = hexColor("#F5F7FB"),
  };
  if (isDarkMode) {
    palette.mainText = hexColor("#FFFFFF", 0.9);
    palette.dimmedText = hexColor("#FFFFFF", 0.3);
    palette.incompleteTint = hexColor("#D5E1ED", 0.2);
    palette.background = hexColor("#15181A");
  }
  return palette;
}

ui::View HighlightPlaceholderText::body() const {
  // With no marker the whole template is shown in the normal style and p1Value is not drawn at
  // all.
  const std::size_t at = template_.find(kPlaceholder);
  if (at == std::string::npos) {
    return ui::Text(template_).font(normalFont).foregroundColor(normalColor).id("highlight.whole");
  }
  // Example: "Only [p1] left" gives "Only ", the value and " left", joined on the first text
  // baseline 8 points apart; an empty side is left out so it adds no spacing.
  const std::string before = template_.substr(0, at);
  const std::string after = template_.substr(at + kPlaceholder.size());
  std::vector<ui::View> parts;
  if (!before.empty()) {
    parts.push_back(
        ui::Text(before).font(normalFont).foregroundColor(normalColor).id("highlight.before"));
  }
  parts.push_back(
      ui::Text(p1Value).font(highlightFont).foregroundColor(highlightColor).id("highlight.value"));
  if (!after.empty()) {
    parts.push_back(
        ui::Text(after).font(normalFont).foregroundColor(normalColor).id("highlight.after"));
  }
  return ui::HStack(ui::VerticalAlignment::firstTextBaseline, 8, std::move(parts));
}

// The plain colour lies under the gradient, so it shows through wherever the gradient is clear.
ui::View WhiteWithGradientBackground::body() const {
  return ui::ZStack(
      ui::Alignment::center,
      {ui::View(bgColor),
       ui::View(ui::LinearGradient(gradientStops, ui::UnitPoint::top, ui::UnitPoint::bottom))});
}

WhiteWithGradientBackground makeGradientBackground(const StreakEntry& entry, std::string_view hex,
                                                   double topAlpha, double middleLocation) {
  // The tint starts at topAlpha at the top, fades to clear by middleLocation and stays clear to
  // the bottom; a middleLocation of 0.4 leaves the lower 60 percent plain.
  return WhiteWithGradientBackground{
      .gradientStops = {{hexColor(hex, topAlpha), 0},
                        {hexColor(hex, 0), middleLocation},
                        {hexColor(hex, 0), 1}},
      .bgColor = StreakPalette::make(entry.isDarkMode).background,
  };
}

std::string StreakEntryView::fireStatusText() const {
  return localized(entry.isWinToday ? "widget_fire_is_lit_today" : "widget_fire_light_today");
}

std::string StreakEntryView::weekdayLabel(std::int64_t weekNum) {
  // weekNum 1 is "mon" through 7 "sun"; anything outside 1 to 7, such as 0 or 9, falls back to
  // "mon".
  static constexpr const char* kKeys[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
  const bool known = weekNum >= 1 && weekNum <= 7;
  return localized(kKeys[known ? weekNum - 1 : 0]);
}

ui::View StreakEntryView::body() const {
  const StreakPalette palette = StreakPalette::make(entry.isDarkMode);
  // Six living days or fewer, zero and negative counts included, take the countdown; seven or more
  // take the streak layout.
  ui::View layout =
      entry.livingDays <= 6 ? newUserLayout(entry, palette) : streakLayout(*this, palette);
  // Forces the light colour scheme on everything below, so only the palette, not the system
  // scheme, follows isDarkMode.
  return layout.environment(&ui::EnvironmentValues::colorScheme, ui::ColorScheme::light);
}

}  // namespace widgets
