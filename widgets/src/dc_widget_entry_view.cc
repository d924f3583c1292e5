/*
 * Draws the daily-challenge medium widget from one DCEntry. DCWidgetEntryView::body measures the
 * whole widget, lays the calendar grid beside the month name and floats the month's trophy over
 * the bottom-trailing corner. The grid reads its own column's height and turns it and the slot
 * count into a DCGridGeometry. It then builds one DayView per slot, all sharing that cell height
 * and a DCPalette chosen by the entry's dark-mode flag. The weekday header starts at the
 * calendar's first weekday, so its columns line up with the empty slots the model puts before day
 * one.
 */
#include "dc_widget_entry_view.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "calendar_extensions.h"
#include "dc_widget_helper.h"
#include "platform/ui/image.h"
#include "platform/ui/readers.h"
#include "platform/ui/shapes.h"
#include "platform/ui/stacks.h"
#include "platform/ui/text.h"
#include "view_support.h"

namespace widgets {

namespace ui = platform::ui;

namespace {

// The grid's fixed sizes in points; DCGridGeometry::make takes the header and its spacing off the
// column height before sharing the rest among the rows.
constexpr double kCellHeight = 20;
constexpr double kHeaderHeight = 12;
constexpr double kGridSpacing = 2;
constexpr double kMinimumRowSpacing = 2;
constexpr double kTrophySide = 108;

ui::View weekdayHeader(const DCPalette& palette) {
  std::vector<ui::View> cells;
  // weekdayKeys rotates the seven keys to the calendar's first weekday; each cell takes an equal
  // share of the width through its unbounded maximum width.
  for (const std::string& key : DCWidgetEntryView::weekdayKeys()) {
    cells.push_back(ui::Text(localized(key))
                        .font(ui::Font::system(8, ui::Font::Weight::medium))
                        .frame(ui::FlexibleFrame{.maxWidth = ui::infinity})
                        .foregroundColor(palette.textColor04)
                        .multilineTextAlignment(ui::TextAlignment::center)
                        .id("weekday." + key));
  }
  return ui::HStack(ui::VerticalAlignment::center, std::nullopt, std::move(cells))
      .frame(ui::FixedFrame{.height = kHeaderHeight})
      .id("dc.header");
}

// The calendar grid for a column of `height`: the header and the rows of real weeks (the row
// slots past the last week hold nothing and are left out, so they attract no spacing).
ui::View calendarGrid(const DCEntry& entry, const DCPalette& palette, double height) {
  const std::vector<DCDayInfo>& days = entry.calendarData.currentMonth.days;
  const DCGridGeometry geometry = DCGridGeometry::make(height, days.size());
  // The shrunk height can come out negative on a very short column; clamping at zero keeps
  // negative sizes out of the frames.
  const double h = std::max(0.0, geometry.dayHeight);
  std::vector<ui::View> rows;
  // Six rows of seven cover 42 slots, enough for any month padded to whole weeks; slots past the
  // model's last are skipped and rows left with no cells are dropped, so a five-row month gets
  // five rows and only four gaps.
  for (std::size_t r = 0; r < 6; ++r) {
    std::vector<ui::View> cells;
    for (std::size_t c = 0; c < 7; ++c) {
      const std::size_t i = r * 7 + c;
      if (i >= days.size()) continue;
      cells.push_back(ui::View(DayView{.dayInfo = days[i],
                                       .textColor = palette.textColor,
                                       .textColor04 = palette.textColor04,
                                       .primaryColor = palette.primaryColor,
                                       .goldColor = palette.goldColor,
                                       .isDarkMode = entry.isDarkMode,
                                       .dayHeight = h})
                          .frame(ui::FixedFrame{.height = h})
                          .frame(ui::FlexibleFrame{.maxWidth = ui::infinity})
                          .id("day." + std::to_string(i)));
    }
    if (cells.empty()) continue;
    rows.push_back(ui::HStack(ui::VerticalAlignment::center, 0, std::move(cells))
                       .id("dc.row." + std::to_string(r)));
  }
  // The header sits the fixed grid spacing above the rows, while the rows are spaced by the
  // geometry's computed spacing.
  return ui::VStack(ui::HorizontalAlignment::center, kGridSpacing,
                    {weekdayHeader(palette), ui::VStack(ui::HorizontalAlignment::center,
                                                        geometry.rowSpacing, std::move(rows))
                                                 .id("dc.rows")})
      .id("dc.grid");
}

}  // namespace

// Both palettes share the last colour; the dark one gives its two text colours reduced opacity.
DCPalette DCPalette::make(bool isDarkMode) {
  if (isDarkMode) {
    return {hexColor("#FFFFFF", 0.9), hexColor("#FFFFFF", 0.3), hexColor("#2489FF"),
            hexColor("#FFD700")};
  }
  return {hexColor("#2D3138"), hexColor("#A7ABB3"), hexColor("#1D5CDC"), hexColor("#FFD700")};
}

DCGridGeometry DCGridGeometry::make(double height, std::size_t slotCount) {
  DCGridGeometry geometry;
  geometry.rows = static_cast<int>(slotCount / 7);
  const double r = geometry.rows;
  // Worked: a height of 140 with 35 slots gives R = 5 and D = (140 - (100 + 12 + 2)) / 4 = 6.5, so
  // rows sit 6.5 apart with 20-point cells; at a height of 120, D = 1.5, so S = 2 and h = (120 -
  // 12 - 2 - 4 * 2) / 5 = 19.6.
  geometry.rowGap = (height - (r * kCellHeight + kHeaderHeight + kGridSpacing)) / (r - 1);
  const double d = geometry.rowGap;
  geometry.rowSpacing = d <= kMinimumRowSpacing ? kMinimumRowSpacing : d;
  // A gap of exactly 2 meets both limits: spacing 2 and cells of the full 20 points.
  geometry.dayHeight =
      (d >= kMinimumRowSpacing || std::isnan(d))
          ? kCellHeight
          : (height - kHeaderHeight - kGridSpacing - (r - 1) * geometry.rowSpacing) / r;
  return geometry;
}

// Today's slot sits on a filled circle, so its ring uses the same image as the dark palette.
std::string DayView::progressImageName() const {
  return dayInfo.isCurrentDay || isDarkMode ? "dc_progress_circle_white"
                                            : "dc_progress_circle_black";
}

// Layers stack in push order, circle at the back, then ring, number and finish mark in front; each
// is optional, and the stack always takes the shared cell height.
ui::View DayView::body() const {
  const double h = dayHeight;
  std::vector<ui::View> layers;
  // A completed today shows the finish mark instead of the circle.
  if (dayInfo.isCurrentDay && dayInfo.gameState != DCGameState::completed) {
    layers.push_back(ui::Circle().fill(primaryColor).id("day.circle").frame(ui::FixedFrame{h, h}));
  }
  if (dayInfo.gameState == DCGameState::inProgress) {
    // One point narrower than the cell, so the ring sits just inside the circle's edge.
    layers.push_back(ui::Image(progressImageName())
                         .resizable()
                         .id("day.ring")
                         .scaledToFill()
                         .frame(ui::FixedFrame{h - 1, h - 1}));
  }
  // Slots whose day is under 1 draw no number.
  if (dayInfo.day >= 1) {
    ui::Color color = textColor;
    // Precedence: a day outside the month is dimmed first, then today is drawn in white over its
    // circle, then a disabled day is dimmed; any other day keeps the main text colour. Example:
    // today with no game is disabled in the model yet still drawn white.
    if (!dayInfo.isInCurrentMonth) {
      color = textColor04;
    } else if (dayInfo.isCurrentDay) {
      color = ui::Color::white;
    } else if (dayInfo.gameState == DCGameState::disabled) {
      color = textColor04;
    }
    layers.push_back(localizedText("%lld", {std::int64_t{dayInfo.day}})
                         .font(ui::Font::system(12, ui::Font::Weight::medium))
                         .foregroundColor(color)
                         .id("day.number"));
  }
  if (dayInfo.gameState == DCGameState::completed) {
    layers.push_back(ui::Image("dc_finish_image")
                         .resizable()
                         .id("day.finish")
                         .scaledToFit()
                         .frame(ui::FixedFrame{h, h}));
  }
  return ui::ZStack(ui::Alignment::center, std::move(layers)).frame(ui::FixedFrame{.height = h});
}

// The first weekday counts from 1 for the first key, so with first = 2 the header runs "mon"
// through "sun", and with first = 1 it starts at "sun".
std::array<std::string, 7> DCWidgetEntryView::weekdayKeys() {
  static constexpr std::array<const char*, 7> kKeys{"sun", "mon", "tue", "wed",
                                                    "thu", "fri", "sat"};
  const int first = gregorian().firstWeekday();
  std::array<std::string, 7> keys;
  for (int i = 0; i < 7; ++i)
    keys[static_cast<std::size_t>(i)] = kKeys[static_cast<std::size_t>((first - 1 + i) % 7)];
  return keys;
}

ui::View DCWidgetEntryView::body() const {
  // The entry, palette and trophy name are copied into the layout closures, which run when the
  // readers lay out; the trophy name, and with it the JSON read, is taken once per body.
  const DCEntry entry = this->entry;
  const DCPalette palette = DCPalette::make(entry.isDarkMode);
  const DCMonthInfo& month = entry.calendarData.currentMonth;
  const std::string trophy =
      DCWidgetHelper::trophyImageName(month.month, month.winningDays, month.totalDays);
  return ui::GeometryReader([entry, palette, trophy](const ui::GeometryProxy& outer) {
    const double width = outer.size.width, height = outer.size.height;
    // The inner reader measures the grid's own column, and that height, not the widget's, feeds
    // the geometry.
    ui::View gridColumn = ui::GeometryReader([entry, palette](const ui::GeometryProxy& inner) {
      return calendarGrid(entry, palette, inner.size.height);
    });
    ui::View titleColumn = ui::VStack(ui::HorizontalAlignment::trailing, 2,
                                      {ui::Text(entry.calendarData.monthName)
                                           .font(ui::Font::system(20, ui::Font::Weight::bold))
                                           .foregroundColor(palette.textColor)
                                           .id("dc.monthTitle"),
                                       ui::Spacer()});
    // Columns 26 points apart, pinned to the outer size so together they fill the widget.
    ui::View columns = ui::HStack(ui::VerticalAlignment::center, 26, {gridColumn, titleColumn})
                           .frame(ui::FixedFrame{width, height, ui::Alignment::center});
    // The 108-point trophy is aligned to the bottom-trailing corner of a widget-sized frame,
    // pushed 18 points further trailing and offset 30 right and 18 down, so part of it runs past
    // the widget's edge.
    ui::View trophyImage =
        ui::Image(trophy)
            .resizable()
            .id("dc.trophy")
            .scaledToFit()
            .frame(ui::FixedFrame{kTrophySide, kTrophySide})
            .frame(ui::FlexibleFrame{
                .maxWidth = width, .maxHeight = height, .alignment = ui::Alignment::bottomTrailing})
            .padding(ui::Edge::bottom, 0)
            .padding(ui::Edge::trailing, -18)
            .offset(30, 18);
    // Top-leading stacking draws the trophy over the columns.
    return ui::ZStack(ui::Alignment::topLeading, {columns, trophyImage});
  });
}

}  // namespace widgets
