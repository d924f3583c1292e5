/*
 * Tests the DC widget's view layer. ui::layout turns DCWidgetEntryView and DayView into a tree of
 * tagged nodes ("dc.grid", "dc.row.N", "day.N" by slot index), and ui::render draws that tree at a
 * scale into pixels that can be sampled. Most entries come from monthEntry with hand-set slots, so
 * layout is checked apart from the database. The weekday and provider tests instead build entries
 * through DCProvider from the fixture's clock and files. The provider test also checks that
 * placeholder, snapshot and timeline each give one full entry on the calling thread, with a reload
 * one local day later.
 */
#include <algorithm>
#include <cmath>
#include <optional>
#include <thread>

#include "dc_provider.h"
#include "dc_widget_entry_view.h"
#include "platform/ui/layout.h"
#include "platform/widgetkit/widget_host.h"
#include "sudoku_widget_bundle.h"
#include "view_support.h"
#include "view_test_support.h"

namespace {

namespace ui = platform::ui;
using widgets::DayView;
using widgets::DCDayInfo;
using widgets::DCEntry;
using widgets::DCGameState;
using widgets::DCGridGeometry;
using widgets::DCPalette;
using widgets::DCWidgetEntryView;
using widgets::hexColor;
using widgets::testing::fillOf;
using widgets::testing::pixelNear;
using widgets::testing::sameColor;
using widgets::testing::tagged;
using DCView = widgets::testing::ViewEnvironment;

// 364-point widget width minus two 16-point margins.
constexpr double kContentWidth = 332;  // the medium widget inside its 16-point margins

// March 2026 laid out in `slots` slots without leading ones: slot i is day i + 1 (up to 31),
// not started, then empty slots; `states` overrides slots.
DCEntry monthEntry(std::size_t slots, const std::map<std::size_t, DCDayInfo>& states = {},
                   bool isDarkMode = false) {
  DCEntry entry;
  entry.date = platform::Date{1773792000};
  entry.isDarkMode = isDarkMode;
  entry.calendarData.monthName = "March";
  auto& month = entry.calendarData.currentMonth;
  month.year = 2026;
  month.month = 3;
  month.totalDays = 31;
  for (std::size_t i = 0; i < slots; ++i) {
    DCDayInfo info;
    if (i < 31) {
      info.day = static_cast<int>(i) + 1;
      info.gameState = DCGameState::notStarted;
      info.isInCurrentMonth = true;
    }
    if (auto found = states.find(i); found != states.end()) info = found->second;
    month.days.push_back(info);
  }
  return entry;
}

// isInCurrentMonth follows the number, so day(0, ...) is an empty slot; actualGameState stays
// empty.
DCDayInfo day(int number, DCGameState state, bool today = false) {
  return DCDayInfo{.day = number,
                   .gameState = state,
                   .isCurrentDay = today,
                   .isInCurrentMonth = number > 0,
                   .actualGameState = std::nullopt};
}

// Whether some pixel inside `frame` (a text's box) is near `color`: the text is drawn in it.
bool inkOf(const ui::RenderedImage& image, double scale, const ui::Rect& frame,
           const ui::Color& color) {
  // Steps one device pixel (1 / scale points) across the box and stops at the first pixel within
  // tolerance 8 of `color`.
  for (double y = frame.minY(); y < frame.maxY(); y += 1 / scale) {
    for (double x = frame.minX(); x < frame.maxX(); x += 1 / scale) {
      if (pixelNear(image, scale, {x, y}, color, 8)) return true;
    }
  }
  return false;
}

// The cases fit rows = slots / 7 into the height less a 12-point header and a 2-point gap:
// 20-point cells spread their leftover over the gaps, and when a gap would fall under 2 the
// spacing stays 2 and cells shrink. At 138 with six rows, (124 - 120) / 5 = 0.8 < 2, so cells are
// (124 - 10) / 6 = 19.
TEST_F(DCView, GridGeometryFillsTheColumnHeight) {
  struct Case {
    const char* name;
    double height;
    std::size_t slots;
    int rows;
    double gap, spacing, dayHeight;
  };
  const Case cases[] = {
      {"H 140, five rows", 140, 35, 5, 6.5, 6.5, 20},
      {"H 140, six rows: gaps of 2, shorter cells", 140, 42, 6, 1.2, 2, 116.0 / 6},
      {"H 140, four rows", 140, 28, 4, 46.0 / 3, 46.0 / 3, 20},
      {"D exactly 2", 122, 35, 5, 2, 2, 20},
      {"the default widget, six rows", 138, 42, 6, 0.8, 2, 19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DCGridGeometry geometry = DCGridGeometry::make(c.height, c.slots);
    EXPECT_EQ(geometry.rows, c.rows);
    EXPECT_NEAR(geometry.rowGap, c.gap, 1e-9);
    EXPECT_NEAR(geometry.rowSpacing, c.spacing, 1e-9);
    EXPECT_NEAR(geometry.dayHeight, c.dayHeight, 1e-9);

    const ui::LayoutTree tree =
        ui::layout(DCWidgetEntryView{monthEntry(c.slots)}, {kContentWidth, c.height});
    const ui::Rect grid = tagged(tree.root, "dc.grid").frame;
    const ui::Rect header = tagged(tree.root, "dc.header").frame;
    EXPECT_NEAR(header.y, grid.y, 1e-9);
    EXPECT_NEAR(header.height, 12, 1e-9);
    for (int r = 0; r < 6; ++r) {
      SCOPED_TRACE("row " + std::to_string(r));
      const ui::LayoutNode* row = tree.find("dc.row." + std::to_string(r));
      ASSERT_EQ(row != nullptr, r < c.rows);
      if (!row) continue;
      EXPECT_NEAR(row->frame.height, c.dayHeight, 1e-9);
      // Row r starts 2 points under the header and one cell plus one spacing per earlier row
      // further down.
      const double expectedTop = header.maxY() + 2 + r * (c.dayHeight + c.spacing);
      EXPECT_NEAR(row->frame.y, expectedTop, 1e-9);
      // Slot r * 7 + 3 is the middle cell of row r.
      const ui::Rect cell = tagged(*row, "day." + std::to_string(r * 7 + 3)).frame;
      EXPECT_NEAR(cell.height, c.dayHeight, 1e-9);
    }
    // The rows end where the column does.
    const ui::Rect last = tagged(tree.root, "dc.row." + std::to_string(c.rows - 1)).frame;
    // The last row's bottom meets the column height exactly, so no space is left over.
    EXPECT_NEAR(last.maxY(), c.height, 1e-9);
  }
}

// The trophy is a 108-point square pushed 30 points right and 18 points down from the bottom-right
// corner of the content, so it overflows it.
TEST_F(DCView, TitleAtTheTopRightAndTrophyPastTheBottomRightCorner) {
  const ui::LayoutTree tree = ui::layout(DCWidgetEntryView{monthEntry(35)}, {kContentWidth, 138});
  const ui::LayoutNode& title = tagged(tree.root, "dc.monthTitle");
  ASSERT_TRUE(title.text());
  EXPECT_EQ(title.text()->string, "March");
  EXPECT_EQ(title.text()->font, ui::Font::system(20, ui::Font::Weight::bold));
  EXPECT_NEAR(title.frame.y, 0, 1e-9);
  EXPECT_NEAR(title.frame.maxX(), kContentWidth, 1e-9);
  // The grid column and the title column are 26 points apart.
  EXPECT_NEAR(title.frame.minX() - tagged(tree.root, "dc.grid").frame.maxX(), 26, 1e-9);

  const ui::LayoutNode& trophy = tagged(tree.root, "dc.trophy");
  ASSERT_TRUE(trophy.image());
  // No record file means the old style, and 0 of 31 wins gives off.
  EXPECT_EQ(trophy.image()->name, "img_trophy_03_off");
  EXPECT_NEAR(trophy.frame.x, kContentWidth - 108 + 30, 1e-9);
  EXPECT_NEAR(trophy.frame.y, 138 - 108 + 18, 1e-9);
  EXPECT_NEAR(trophy.frame.width, 108, 1e-9);
  EXPECT_NEAR(trophy.frame.height, 108, 1e-9);

  // The trophy follows the record file each time the view is built.
  writeFile("operationRecord.json", R"({"isNewDCTrophyStyle":true})");
  auto entry = monthEntry(35);
  entry.calendarData.currentMonth.winningDays = 12;
  const ui::LayoutTree again = ui::layout(DCWidgetEntryView{entry}, {kContentWidth, 138});
  EXPECT_EQ(tagged(again.root, "dc.trophy").image()->name, "img_trophy_03_on_bronze");
}

// The cases fix each layer: today gets a filled circle unless completed; in progress gets a ring,
// black on light and white on dark or today; completed gets the finish mark; later days are dimmed
// even with a won game; an empty slot draws nothing.
TEST_F(DCView, DayLayersAndColoursPerState) {
  struct Case {
    const char* name;
    DCDayInfo info;
    bool dark;
    std::optional<ui::Color> circle;
    std::optional<std::string> ring;
    std::optional<ui::Color> number;
    bool finish;
  };
  const ui::Color text = hexColor("#2D3138"), dimmed = hexColor("#A7ABB3"),
                  blue = hexColor("#1D5CDC");
  const ui::Color darkText = hexColor("#FFFFFF", 0.9), darkDimmed = hexColor("#FFFFFF", 0.3),
                  darkBlue = hexColor("#2489FF");
  const std::string white = "dc_progress_circle_white", black = "dc_progress_circle_black";
  const Case cases[] = {
      {"past day without a game", day(3, DCGameState::notStarted), false, {}, {}, text, false},
      {"past day in progress, light",
       day(3, DCGameState::inProgress),
       false,
       {},
       black,
       text,
       false},
      {"past day in progress, dark",
       day(3, DCGameState::inProgress),
       true,
       {},
       white,
       darkText,
       false},
      {"past day completed", day(3, DCGameState::completed), false, {}, {}, text, true},
      {"today in progress", day(9, DCGameState::inProgress, true), false, blue, white,
       ui::Color::white, false},
      {"today completed",
       day(9, DCGameState::completed, true),
       false,
       {},
       {},
       ui::Color::white,
       true},
      {"today without a game",
       day(9, DCGameState::disabled, true),
       false,
       blue,
       {},
       ui::Color::white,
       false},
      {"today without a game, dark",
       day(9, DCGameState::disabled, true),
       true,
       darkBlue,
       {},
       ui::Color::white,
       false},
      {"later day with a won game", day(20, DCGameState::disabled), false, {}, {}, dimmed, false},
      {"later day, dark", day(20, DCGameState::disabled), true, {}, {}, darkDimmed, false},
      {"empty slot", day(0, DCGameState::disabled), false, {}, {}, {}, false},
  };
  // The circle fills the row height and the ring is one point smaller.
  const double h = 19;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DCPalette palette = DCPalette::make(c.dark);
    const DayView view{.dayInfo = c.info,
                       .textColor = palette.textColor,
                       .textColor04 = palette.textColor04,
                       .primaryColor = palette.primaryColor,
                       .goldColor = palette.goldColor,
                       .isDarkMode = c.dark,
                       .dayHeight = h};
    const ui::LayoutTree tree = ui::layout(view, {40, h});

    const ui::LayoutNode* circle = tree.find("day.circle");
    ASSERT_EQ(circle != nullptr, c.circle.has_value());
    if (circle) {
      EXPECT_TRUE(sameColor(fillOf(*circle), *c.circle));
      EXPECT_NEAR(circle->frame.width, h, 1e-9);
      EXPECT_NEAR(circle->frame.height, h, 1e-9);
    }
    const ui::LayoutNode* ring = tree.find("day.ring");
    ASSERT_EQ(ring != nullptr, c.ring.has_value());
    if (ring) {
      EXPECT_EQ(ring->image()->name, *c.ring);
      EXPECT_NEAR(ring->frame.width, h - 1, 1e-9);
      EXPECT_NEAR(ring->frame.height, h - 1, 1e-9);
    }
    const ui::LayoutNode* number = tree.find("day.number");
    ASSERT_EQ(number != nullptr, c.number.has_value());
    if (number) {
      EXPECT_EQ(number->text()->string, std::to_string(c.info.day));
      EXPECT_EQ(number->text()->font, ui::Font::system(12, ui::Font::Weight::medium));
      EXPECT_TRUE(sameColor(number->text()->color, *c.number));
    }
    const ui::LayoutNode* finish = tree.find("day.finish");
    ASSERT_EQ(finish != nullptr, c.finish);
    if (finish) {
      EXPECT_EQ(finish->image()->name, "dc_finish_image");
      EXPECT_NEAR(finish->frame.width, h, 1e-9);
      // The finish mark lies above the number.
      const auto& layers = tree.root.children.front().children;
      EXPECT_NE(layers.back().find("day.finish"), nullptr);
    }
  }
}

// Each image is written as a solid colour so a sampled pixel tells which layer is on top.
TEST_F(DCView, RenderedStatesAtKnownPoints) {
  writeImage("dc_progress_circle_white", "#00C000");
  writeImage("dc_progress_circle_black", "#C000C0");
  writeImage("dc_finish_image", "#0000FF");
  writeImage("img_trophy_03_off", "#FF8000");
  const ui::Color ringWhite = hexColor("#00C000"), ringBlack = hexColor("#C000C0"),
                  finish = hexColor("#0000FF"), trophy = hexColor("#FF8000");
  struct Case {
    const char* name;
    DCGameState today;
    bool dark;
    ui::Color atTodaysTop;     // just above today's number
    ui::Color atTodaysCentre;  // on the number
  };
  const Case cases[] = {
      {"today without a game", DCGameState::disabled, false, hexColor("#1D5CDC"), ui::Color::white},
      {"today in progress", DCGameState::inProgress, false, ringWhite, ui::Color::white},
      {"today completed", DCGameState::completed, false, finish, finish},
      {"today without a game, dark", DCGameState::disabled, true, hexColor("#2489FF"),
       ui::Color::white},
  };
  const double scale = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DCEntry entry = monthEntry(35,
                                     {{1, day(2, DCGameState::completed)},
                                      {2, day(3, DCGameState::inProgress)},
                                      {9, day(10, c.today, true)},
                                      {20, day(21, DCGameState::disabled)}},
                                     c.dark);
    const platform::WidgetContent content = widgets::dcWidgetContent(entry);
    // The host lays out the full 364 x 170 widget, margins and background included.
    const ui::LayoutTree tree = platform::WidgetHost::layout(content, {364, 170});
    auto image = ui::render(tree, {.scale = scale});
    ASSERT_TRUE(image);
    const ui::Color background = hexColor(c.dark ? "#15181A" : "#F5F7FB");
    // 0.4 of the cell height above the centre is inside the circle or ring but clear of the
    // number.
    auto top = [&](std::size_t slot) {
      const ui::Rect cell = tagged(tree.root, "day." + std::to_string(slot)).frame;
      return ui::Point{cell.midX(), cell.midY() - 0.4 * cell.height};
    };
    auto centre = [&](std::size_t slot) {
      const ui::Rect cell = tagged(tree.root, "day." + std::to_string(slot)).frame;
      return ui::Point{cell.midX(), cell.midY()};
    };
    EXPECT_TRUE(pixelNear(*image, scale, top(9), c.atTodaysTop)) << "today's top";
    // A completed day's finish mark covers the centre; otherwise the number's box is searched for
    // ink, as the centre may fall between strokes.
    if (c.today == DCGameState::completed) {
      EXPECT_TRUE(pixelNear(*image, scale, centre(9), c.atTodaysCentre)) << "today's centre";
    } else {
      EXPECT_TRUE(inkOf(*image, scale, tagged(tree.root, "day.9").find("day.number")->frame,
                        c.atTodaysCentre))
          << "today's number";
    }
    EXPECT_TRUE(pixelNear(*image, scale, centre(1), finish)) << "completed day";
    EXPECT_TRUE(pixelNear(*image, scale, top(2), c.dark ? ringWhite : ringBlack))
        << "past day in progress";
    // Slot 4 is day 5, not started with no layers, so the background shows through.
    EXPECT_TRUE(pixelNear(*image, scale, top(4), background)) << "past day without a game";
    // Slot 20 is day 21, a later day, also without layers.
    EXPECT_TRUE(pixelNear(*image, scale, top(20), background)) << "later day";
    EXPECT_TRUE(pixelNear(*image, scale, {1, 1}, background)) << "container background";
    const ui::Rect trophyFrame = tagged(tree.root, "dc.trophy").frame;
    EXPECT_TRUE(pixelNear(*image, scale, {trophyFrame.x + 20, trophyFrame.y + 20}, trophy))
        << "trophy";
  }
}

// The header keys and the slot of the 1st must move together with the locale's first weekday.
TEST_F(DCView, WeekdayHeaderAndLeadingSlotsFollowTheFirstWeekday) {
  struct Case {
    const char* locale;
    std::array<std::string, 7> keys;
    std::size_t firstOfMonth;  // slot of 1 March 2026, a Sunday
  };
  const Case cases[] = {
      {"en_US", {"sun", "mon", "tue", "wed", "thu", "fri", "sat"}, 0},
      {"de_DE", {"mon", "tue", "wed", "thu", "fri", "sat", "sun"}, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    setNow("2026-03-10T12:00:00+01:00", "Europe/Berlin", c.locale);
    EXPECT_EQ(DCWidgetEntryView::weekdayKeys(), c.keys);
    const DCEntry entry = widgets::DCProvider::makeEntry();
    // 1 March 2026 is a Sunday: slot 0 with Sunday weeks, slot 6 with Monday weeks.
    ASSERT_EQ(entry.calendarData.currentMonth.days.at(c.firstOfMonth).day, 1);

    const ui::LayoutTree tree = ui::layout(DCWidgetEntryView{entry}, {kContentWidth, 138});
    double previousX = -1;
    for (const std::string& key : c.keys) {
      const ui::LayoutNode& cell = tagged(tree.root, "weekday." + key);
      // The label text is the key in capitals, e.g. "sun" to "SUN".
      const ui::LayoutNode* label = cell.findAll("Text").front();
      std::string upper = key;
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      EXPECT_EQ(label->text()->string, upper);
      EXPECT_EQ(label->text()->font, ui::Font::system(8, ui::Font::Weight::medium));
      EXPECT_TRUE(sameColor(label->text()->color, hexColor("#A7ABB3")));
      // Keys must run left to right in the order weekdayKeys gives.
      EXPECT_GT(cell.frame.x, previousX);
      previousX = cell.frame.x;
    }
    // The 1st sits in the Sunday column.
    const ui::Rect first = tagged(tree.root, "day." + std::to_string(c.firstOfMonth)).frame;
    // Within 4 points, the 1st's cell is centred under the SUN label.
    EXPECT_NEAR(first.midX(), tagged(tree.root, "weekday.sun").frame.midX(), 4);
  }
}

// The reload comes at the same local time the next day; on 29 March Berlin moves from +01:00 to
// +02:00, so that day has 23 hours.
TEST_F(DCView, ProviderCompletesOnceWithOneEntryAndReloadsADayLater) {
  struct Case {
    const char* now;
    const char* reload;
  };
  const Case cases[] = {
      {"2026-03-18T23:30:00+01:00", "2026-03-19T23:30:00+01:00"},
      {"2026-03-28T23:30:00+01:00", "2026-03-29T23:30:00+02:00"},  // a 23-hour day
  };
  const widgets::DCProvider provider;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.now);
    startOver();
    setNow(c.now, "Europe/Berlin");
    const auto at = static_cast<std::int64_t>(seconds(c.now));
    // Characters 5-6 and 8-9 of the ISO text give the date text, e.g. "2026-03-18T..." gives
    // "03/18/2026".
    writeGames({{.dcDate = std::string(c.now).substr(5, 2) + "/" + std::string(c.now).substr(8, 2) +
                           "/2026",
                 .state = 0,
                 .isDc = 1,
                 .lastOperationTime = at - 60}});
    // The dark theme comes from the settings file, not the system style.
    writeFile("settings.json", R"({"newThemeKind":"dark"})");
    const int today = std::stoi(std::string(c.now).substr(8, 2));
    auto expectFull = [&](const DCEntry& entry) {
      EXPECT_EQ(entry.date.secondsSince1970, seconds(c.now));
      EXPECT_TRUE(entry.isDarkMode);
      const auto& days = entry.calendarData.currentMonth.days;
      auto found = std::find_if(days.begin(), days.end(),
                                [](const DCDayInfo& info) { return info.isCurrentDay; });
      ASSERT_NE(found, days.end());
      EXPECT_EQ(found->day, today);
      EXPECT_EQ(found->gameState, DCGameState::inProgress);
    };
    expectFull(provider.placeholder({}));

    // Completions must run on the calling thread before the call returns, so the counts can be
    // checked right after.
    const auto caller = std::this_thread::get_id();
    int snapshots = 0;
    provider.getSnapshot({.isPreview = true}, [&](DCEntry entry) {
      ++snapshots;
      EXPECT_EQ(std::this_thread::get_id(), caller);
      expectFull(entry);
    });
    EXPECT_EQ(snapshots, 1);

    int timelines = 0;
    provider.getTimeline({}, [&](platform::Timeline<DCEntry> timeline) {
      ++timelines;
      EXPECT_EQ(std::this_thread::get_id(), caller);
      ASSERT_EQ(timeline.entries.size(), 1u);
      expectFull(timeline.entries[0]);
      EXPECT_EQ(timeline.policy,
                platform::TimelineReloadPolicy::after(platform::Date{seconds(c.reload)}));
    });
    EXPECT_EQ(timelines, 1);
  }
  // A null completion is passed to both; the test only requires that the calls return.
  provider.getSnapshot({}, nullptr);
  provider.getTimeline({}, nullptr);
}

}  // namespace
