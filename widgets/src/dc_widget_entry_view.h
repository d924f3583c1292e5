// The daily-challenge widget's view: the month grid, the month name and the month's trophy.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "dc_models.h"
#include "dc_provider.h"
#include "platform/ui/color.h"
#include "platform/ui/view.h"

namespace widgets {

// The daily-challenge colours of one palette. A plain value: copies may go to any thread.
struct DCPalette {
  platform::ui::Color textColor;     // day numbers, month name
  platform::ui::Color textColor04;   // weekday header, days outside the month or disabled
  platform::ui::Color primaryColor;  // today's circle
  platform::ui::Color goldColor;     // "#FFD700"; nothing draws with it

  // The dark palette when `isDarkMode`, else the light one.
  static DCPalette make(bool isDarkMode);
};

// The month grid's geometry for a grid column of `height` points and `slotCount` slots: cells
// 20 points high with the rows spread over the height, unless the gaps would fall under 2
// points; then gaps of 2 and shorter cells. A plain value: copies may go to any thread.
struct DCGridGeometry {
  int rows = 0;           // R: slotCount / 7
  double rowGap = 0;      // D: the gap 20-point cells would leave between rows
  double rowSpacing = 0;  // S: 2 when D <= 2, else D
  double dayHeight = 0;   // h: 20 when D >= 2 (or D is not a number), else shrunk to fit

  static DCGridGeometry make(double height, std::size_t slotCount);
};

// One slot of the month grid, in up to four layers: today's circle, the progress ring, the day
// number and the finish mark. A plain value; its body is built on the thread that draws it.
struct DayView {
  DCDayInfo dayInfo;
  platform::ui::Color textColor;
  platform::ui::Color textColor04;
  platform::ui::Color primaryColor;
  platform::ui::Color goldColor;
  bool isDarkMode = false;
  double dayHeight = 20;

  // The ring of a day in progress: "dc_progress_circle_white" for today or in the dark palette,
  // else "dc_progress_circle_black".
  std::string progressImageName() const;
  // The cell: layers tagged "day.circle", "day.ring", "day.number" and "day.finish".
  platform::ui::View body() const;
  operator platform::ui::View() const { return body(); }  // NOLINT: a DayView is a view
};

// The daily-challenge widget's entry view in the medium family. A plain value; its body reads
// "operationRecord.json" (the trophy style) each time it is built, on the building thread.
struct DCWidgetEntryView {
  DCEntry entry;

  // The weekday header's keys, "sun" ... "sat", starting at the first weekday of a new
  // gregorian calendar (the one that placed the month's leading slots).
  static std::array<std::string, 7> weekdayKeys();

  // The view. Tagged: "dc.grid", "dc.header", "weekday.<key>", "dc.rows", "dc.row.<r>",
  // "day.<slot index>", "dc.monthTitle" and "dc.trophy" (the trophy image itself).
  platform::ui::View body() const;
  operator platform::ui::View() const { return body(); }  // NOLINT: the entry view is a view
};

}  // namespace widgets
