/*
 * Lays out the streak widget's views and checks what they draw: which tagged nodes exist, their
 * text, font, color, image name and frame. entryOf() builds a StreakEntry at a fixed date, row()
 * builds its cycle of day cells, and textOf() reads a tagged node's text. Most tests lay out
 * StreakEntryView inside kContent with ui::layout; the dark and gradient tests go through
 * WidgetHost at the full widget size and also check rendered pixels. Colors are compared through
 * sameColor() and hexColor(), and rendered pixels through pixelNear().
 */
#include <optional>
#include <vector>

#include "platform/ui/layout.h"
#include "platform/widgetkit/widget_host.h"
#include "streak_entry_view.h"
#include "sudoku_widget_bundle.h"
#include "view_support.h"
#include "view_test_support.h"

namespace {

namespace ui = platform::ui;
using widgets::hexColor;
using widgets::HighlightPlaceholderText;
using widgets::StreakDayInfo;
using widgets::StreakEntry;
using widgets::StreakEntryView;
using widgets::testing::pixelNear;
using widgets::testing::sameColor;
using widgets::testing::tagged;
using StreakView = widgets::testing::ViewEnvironment;
using Weight = ui::Font::Weight;

// 364 x 170 minus 16 points on each side gives 332 x 138.
constexpr ui::Size kContent{332, 138};  // the medium widget inside its 16-point margins

StreakEntry entryOf(std::int64_t livingDays, std::int64_t streakDays = 0, bool winToday = false,
                    std::optional<std::vector<StreakDayInfo>> cells = std::nullopt,
                    bool dark = false) {
  // The fixed date keeps every layout independent of the real clock; cells left as nullopt means
  // the entry has no cycle row.
  return StreakEntry{.date = platform::Date{1773792000},
                     .livingDays = livingDays,
                     .streakDays = streakDays,
                     .isWinToday = winToday,
                     .dayInfos = std::move(cells),
                     .isDarkMode = dark};
}

// A row of `length` cells from Monday, the first `complete` of them won; the last is the gift.
std::vector<StreakDayInfo> row(int length, int complete) {
  std::vector<StreakDayInfo> cells;
  for (int k = 0; k < length; ++k) {
    // Each cell gets a fresh UUID, which the tests use as the cell's tag; weekNum runs 1 to
    // length, e.g. row(7, 2) marks cells 0 and 1 complete and cell 6 as the gift.
    cells.push_back(StreakDayInfo{.id = platform::UUID(),
                                  .weekNum = k + 1,
                                  .isComplete = k < complete,
                                  .isGift = k == length - 1});
  }
  return cells;
}

const ui::TextDrawing& textOf(const ui::LayoutNode& root, std::string_view id) {
  const ui::LayoutNode& node = tagged(root, id);
  // A node without text yields an empty drawing, so the test reports a plain mismatch.
  static const ui::TextDrawing none;
  return node.text() ? *node.text() : none;
}

TEST_F(StreakView, LayoutFollowsLivingDays) {
  struct Case {
    std::int64_t livingDays;
    std::optional<const char*> daysLeft;  // none: the streak layout
  };
  // Below 7 living days the new-user layout shows 7 minus livingDays days left (0 gives 7, 6 gives
  // 1); from 7 on the streak layout replaces it.
  const Case cases[] = {{0, "7"}, {6, "1"}, {7, std::nullopt}, {400, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE("livingDays " + std::to_string(c.livingDays));
    const ui::LayoutTree tree =
        ui::layout(StreakEntryView{entryOf(c.livingDays, 9, false, row(7, 2))}, kContent);
    // Exactly one of the two layouts is present for each case.
    ASSERT_EQ(tree.find("streak.newUser") != nullptr, c.daysLeft.has_value());
    ASSERT_EQ(tree.find("streak.layout") != nullptr, !c.daysLeft.has_value());
    if (!c.daysLeft) continue;
    const ui::TextDrawing& title = textOf(tree.root, "streak.countdownTitle");
    EXPECT_EQ(title.string, "WIDGET_FIRE_COUNTDOWN_TEXT");
    EXPECT_EQ(title.font, ui::Font::system(20, Weight::bold));
    EXPECT_TRUE(sameColor(title.color, hexColor("#F85877")));
    EXPECT_EQ(textOf(tree.root, "highlight.value").string, *c.daysLeft);
    // The unlit fire sits at the trailing edge, 128 points square.
    const ui::LayoutNode& fire = tagged(tree.root, "streak.fireNotStart");
    EXPECT_EQ(fire.image()->name, "streak_fire_not_start");
    EXPECT_NEAR(fire.frame.width, 128, 1e-9);
    // The fire's right edge equals the content width, so it is flush with the trailing edge.
    EXPECT_NEAR(fire.frame.maxX(), kContent.width, 1e-9);
  }
}

TEST_F(StreakView, HeaderCountUnitAndFireStatus) {
  struct Case {
    std::int64_t streakDays;
    bool winToday;
    const char* unit;
    const char* status;
    const char* statusColor;
    const char* image;
  };
  // The unit is TIME_UNIT_DAY for 0 and 1 days and DAYS from 2; the status text, its color and the
  // header image follow winToday alone.
  const Case cases[] = {
      {0, false, "TIME_UNIT_DAY", "WIDGET_FIRE_LIGHT_TODAY", "#F85877", "streak_not_today"},
      {1, true, "TIME_UNIT_DAY", "WIDGET_FIRE_IS_LIT_TODAY", "#F69708", "streak_today"},
      {2, true, "DAYS", "WIDGET_FIRE_IS_LIT_TODAY", "#F69708", "streak_today"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("streakDays " + std::to_string(c.streakDays));
    const ui::LayoutTree tree =
        ui::layout(StreakEntryView{entryOf(30, c.streakDays, c.winToday, row(7, 1))}, kContent);
    const ui::TextDrawing& count = textOf(tree.root, "streak.count");
    EXPECT_EQ(count.string, std::to_string(c.streakDays));
    EXPECT_EQ(count.font, ui::Font::system(40, Weight::heavy));
    const ui::TextDrawing& unit = textOf(tree.root, "streak.unit");
    EXPECT_EQ(unit.string, c.unit);
    EXPECT_EQ(unit.font, ui::Font::system(20, Weight::bold));
    EXPECT_TRUE(sameColor(unit.color, hexColor("#2D3138")));
    const ui::TextDrawing& status = textOf(tree.root, "streak.status");
    EXPECT_EQ(status.string, c.status);
    EXPECT_EQ(status.font, ui::Font::system(17, Weight::bold));
    EXPECT_TRUE(sameColor(status.color, hexColor(c.statusColor)));
    const ui::LayoutNode& image = tagged(tree.root, "streak.headerImage");
    EXPECT_EQ(image.image()->name, c.image);
    EXPECT_NEAR(image.frame.width, 64, 1e-9);
    EXPECT_NEAR(image.frame.maxX(), kContent.width, 1e-9);
  }

  // Without a cycle row: the header and the spacer only, the header at the top.
  const ui::LayoutTree bare = ui::layout(StreakEntryView{entryOf(30, 5)}, kContent);
  EXPECT_EQ(bare.find("streak.row"), nullptr);
  EXPECT_NEAR(tagged(bare.root, "streak.header").frame.y, 0, 1e-9);
}

TEST_F(StreakView, HighlightPlaceholderTextParts) {
  struct Case {
    const char* template_;
    std::optional<const char*> whole, before, after;
  };
  // The value is split at the first "[p1]" only, matched case-sensitively; later text, including a
  // second "[p1]", stays in the after part, and a template without a match is one whole text.
  const Case cases[] = {
      {"no number here", "no number here", {}, {}},
      {"[p1] to go", {}, {}, " to go"},
      {"Only [p1]", {}, "Only ", {}},
      {"Only [p1] to go [p1]", {}, "Only ", " to go [p1]"},
      {"[P1] is not it", "[P1] is not it", {}, {}},
  };
  const ui::Font big = ui::Font::system(40, Weight::heavy),
                 small = ui::Font::system(20, Weight::bold);
  const ui::Color strong{1, 0, 0}, plain{0, 0, 1};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.template_);
    const ui::LayoutTree tree = ui::layout(
        HighlightPlaceholderText{c.template_, "3", big, strong, small, plain}, {400, 100});
    // The count is one whole text, or the value plus each present side, e.g. "Only [p1]" gives 2.
    EXPECT_EQ(tree.root.findAll("Text").size(),
              c.whole ? 1u : 1u + (c.before ? 1 : 0) + (c.after ? 1 : 0));
    if (c.whole) {
      const ui::TextDrawing& whole = textOf(tree.root, "highlight.whole");
      EXPECT_EQ(whole.string, *c.whole);
      EXPECT_EQ(whole.font, small);
      EXPECT_TRUE(sameColor(whole.color, plain));
      continue;
    }
    const ui::TextDrawing& value = textOf(tree.root, "highlight.value");
    EXPECT_EQ(value.string, "3");
    EXPECT_EQ(value.font, big);
    EXPECT_TRUE(sameColor(value.color, strong));
    // Each side is either absent, when its expected is none, or drawn in the small font and plain
    // color.
    for (auto [id, expected] :
         {std::pair{"highlight.before", c.before}, std::pair{"highlight.after", c.after}}) {
      ASSERT_EQ(tree.find(id) != nullptr, expected.has_value()) << id;
      if (!expected) continue;
      EXPECT_EQ(textOf(tree.root, id).string, *expected);
      EXPECT_EQ(textOf(tree.root, id).font, small);
      EXPECT_TRUE(sameColor(textOf(tree.root, id).color, plain));
    }
    if (c.before) {  // 8 points between the parts
      EXPECT_NEAR(tagged(tree.root, "highlight.value").frame.minX() -
                      tagged(tree.root, "highlight.before").frame.maxX(),
                  8, 1e-9);
    }
  }
}

TEST_F(StreakView, CycleRowsOfFiveAndSevenCells) {
  const ui::Color tint = hexColor("#D3D5DB");
  for (int length : {5, 7}) {
    SCOPED_TRACE(std::to_string(length) + " cells");
    const std::vector<StreakDayInfo> cells = row(length, 2);
    const ui::LayoutTree tree = ui::layout(StreakEntryView{entryOf(30, 9, true, cells)}, kContent);
    const ui::LayoutNode& cycle = tagged(tree.root, "streak.row");
    // A row of n cells has n minus 1 spacers between them, and spans from 0 to the content width.
    EXPECT_EQ(cycle.findAll("Spacer").size(), static_cast<std::size_t>(length - 1));
    EXPECT_NEAR(cycle.frame.x, 0, 1e-9);
    EXPECT_NEAR(cycle.frame.maxX(), kContent.width, 1e-9);
    double previousX = -1;
    for (int k = 0; k < length; ++k) {
      SCOPED_TRACE("cell " + std::to_string(k));
      const StreakDayInfo& info = cells[static_cast<std::size_t>(k)];
      const ui::LayoutNode& cell = tagged(cycle, info.id.uuidString());
      // Cells are laid out left to right in the order of dayInfos.
      EXPECT_GT(cell.frame.x, previousX);
      previousX = cell.frame.x;
      const ui::TextDrawing& label = textOf(cell, "cell.label");
      const char* names[] = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};
      EXPECT_EQ(label.string, names[k]);
      // Won days use semibold and the darker color; open days use regular and the lighter gray.
      EXPECT_EQ(label.font,
                ui::Font::system(12, info.isComplete ? Weight::semibold : Weight::regular));
      EXPECT_TRUE(sameColor(label.color, hexColor(info.isComplete ? "#2D3138" : "#A7ABB3")));
      const ui::LayoutNode& image = tagged(cell, "cell.image");
      const double gap = image.frame.minY() - tagged(cell, "cell.label").frame.maxY();
      if (info.isGift) {
        EXPECT_EQ(image.image()->name, "day_not_finish_gift");
        EXPECT_NEAR(image.frame.width, 24, 1e-9);
        EXPECT_NEAR(gap, 2 + 2, 1e-9);                         // spacing 2, then 2 of top padding
        EXPECT_NEAR(cell.frame.maxX(), kContent.width, 1e-9);  // flush with the trailing edge
      } else {
        EXPECT_EQ(image.image()->name, info.isComplete ? "day_finish" : "day_not_finish");
        EXPECT_NEAR(image.frame.width, 22, 1e-9);
        EXPECT_NEAR(gap, 4, 1e-9);
        // Only unfinished, non-gift images carry a template tint, and it is the shared gray.
        EXPECT_EQ(image.image()->templateTint.has_value(), !info.isComplete);
        if (!info.isComplete) {
          EXPECT_TRUE(sameColor(*image.image()->templateTint, tint));
        }
      }
    }
  }
  // A won gift day takes the finished gift.
  const ui::LayoutTree done =
      ui::layout(StreakEntryView{entryOf(30, 9, true, row(5, 5))}, kContent);
  // With all five cells won, the last Image node found is the gift, drawn as the finished gift.
  EXPECT_EQ(done.root.findAll("Image").back()->image()->name, "day_finish_gift");
}

TEST_F(StreakView, WeekdayLabelsFallBackToMonday) {
  const std::pair<std::int64_t, const char*> cases[] = {{1, "MON"}, {6, "SAT"}, {7, "SUN"},
                                                        {0, "MON"}, {8, "MON"}, {-3, "MON"}};
  // weekNum 1 to 7 maps to MON to SUN; anything outside, including 0, 8 and negatives, falls back
  // to MON.
  for (auto [weekNum, label] : cases) {
    EXPECT_EQ(StreakEntryView::weekdayLabel(weekNum), label) << weekNum;
  }
}

TEST_F(StreakView, DarkPaletteWithLightImages) {
  // The light and ~dark variants of streak_today are drawn in different colors, so the rendered
  // pixel shows which one was used.
  writeImage("streak_today", "#00C000");
  writeImage("streak_today~dark", "#C00000");
  writeImage("day_not_finish", "#000000");
  platform::DeviceProfile profile;
  profile.interfaceStyle = "dark";
  // Both the device profile and the entry are dark, so the dark palette is used throughout.
  platform::DeviceProfile::setCurrent(profile);

  const StreakEntry entry = entryOf(30, 9, true, row(7, 3), true);
  const ui::LayoutTree tree =
      platform::WidgetHost::layout(widgets::streakWidgetContent(entry), {364, 170});
  EXPECT_TRUE(sameColor(textOf(tree.root, "streak.count").color, hexColor("#FFFFFF", 0.9)));
  EXPECT_TRUE(sameColor(textOf(tree.root, "streak.status").color, hexColor("#F69708")));
  const auto cells = *entry.dayInfos;
  // Cell index 4 is open because row(7, 3) completes only cells 0 to 2, so its label and image use
  // the dark open colors.
  const ui::LayoutNode& open = tagged(tagged(tree.root, cells[4].id.uuidString()), "cell.label");
  EXPECT_TRUE(sameColor(open.text()->color, hexColor("#FFFFFF", 0.3)));
  const ui::LayoutNode& openImage =
      tagged(tagged(tree.root, cells[4].id.uuidString()), "cell.image");
  EXPECT_TRUE(sameColor(*openImage.image()->templateTint, hexColor("#D5E1ED", 0.2)));

  const double scale = 3;
  auto image = ui::render(tree, {.scale = scale});
  ASSERT_TRUE(image);
  const ui::Rect fire = tagged(tree.root, "streak.headerImage").frame;
  // The header image's center pixel must be the light variant's color.
  EXPECT_TRUE(pixelNear(*image, scale, {fire.midX(), fire.midY()}, hexColor("#00C000")))
      << "the light image in the dark";
  // Below the fade's middle the dark base shows.
  EXPECT_TRUE(pixelNear(*image, scale, {2, 168}, hexColor("#15181A")));
}

TEST_F(StreakView, GradientByLayout) {
  struct Case {
    std::int64_t livingDays;
    bool dark;
    const char* color;
    double topAlpha, middle;
    const char* base;
  };
  // Fewer than 7 living days use the orange fade with alpha 0.1 ending at 0.4; the streak layout
  // uses the red fade with alpha 0.12 ending at 0.5, over a light or dark base.
  const Case cases[] = {
      {6, false, "#FF9000", 0.1, 0.4, "#F5F7FB"},
      {7, false, "#FF0E01", 0.12, 0.5, "#F5F7FB"},
      {7, true, "#FF0E01", 0.12, 0.5, "#15181A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("livingDays " + std::to_string(c.livingDays) + (c.dark ? ", dark" : ""));
    const StreakEntry entry = entryOf(c.livingDays, 3, false, row(7, 1), c.dark);
    const widgets::WhiteWithGradientBackground background = widgets::streakBackground(entry);
    ASSERT_EQ(background.gradientStops.size(), 3u);
    // Three stops: the fade color at topAlpha at the top, fully transparent at the middle, and
    // still transparent at the bottom.
    const ui::Gradient::Stop expected[] = {{hexColor(c.color, c.topAlpha), 0},
                                           {hexColor(c.color, 0), c.middle},
                                           {hexColor(c.color, 0), 1}};
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_TRUE(sameColor(background.gradientStops[i].color, expected[i].color)) << i;
      EXPECT_DOUBLE_EQ(background.gradientStops[i].location, expected[i].location) << i;
    }
    EXPECT_TRUE(sameColor(background.bgColor, hexColor(c.base)));

    // Drawn: the fade over the base at the top edge, the base alone below the middle.
    const ui::Color fade = hexColor(c.color), base = hexColor(c.base);
    // Source-over blending of the fade on the base; with topAlpha 0.1 a channel is 10% fade and
    // 90% base, e.g. red 0.1 x 1.0 + 0.9 x base red.
    auto mix = [&](double a, double b) { return c.topAlpha * a + (1 - c.topAlpha) * b; };
    const ui::Color top{mix(fade.red, base.red), mix(fade.green, base.green),
                        mix(fade.blue, base.blue)};
    auto image = platform::WidgetHost::render(widgets::streakWidgetContent(entry), {364, 170}, 2);
    ASSERT_TRUE(image);
    // At scale 2 the top pixel row is at y 0, and y 169.5 lies in the last row of the 170-point
    // widget, where only the base shows.
    EXPECT_TRUE(pixelNear(*image, 2, {3, 0}, top));
    EXPECT_TRUE(pixelNear(*image, 2, {3, 169.5}, base));
  }
}

}  // namespace
