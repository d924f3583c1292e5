/*
 * Tests the widget bundle, its timelines and the asset folder the build makes for it.
 * ViewEnvironment installs a test bundle whose strings read as capitalised keys, so expected names
 * appear as keys in capitals. The bundle must offer the streak widget and the daily-challenge
 * widget in that order, both medium only, and both linking to one deep link. Layout checks cover
 * where the background and margins go on system 17 and later compared with 16. A final test
 * switches to the build's own bundle and checks that every image has three scales and that every
 * string key has text.
 */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "GridWidgets/widget_settings.h"
#include "dc_widget_helper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/json.h"
#include "platform/ui/image.h"
#include "platform/ui/layout.h"
#include "platform/widgetkit/widget_host.h"
#include "sudoku_widget_bundle.h"
#include "view_support.h"
#include "view_test_support.h"

namespace {

namespace ui = platform::ui;
using widgets::hexColor;
using widgets::testing::fillOf;
using widgets::testing::sameColor;
using widgets::testing::tagged;
using Bundle = widgets::testing::ViewEnvironment;

// Layout frames are doubles, so they are matched within 1e-9 rather than exactly.
void expectFrame(const ui::Rect& actual, const ui::Rect& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9);
  EXPECT_NEAR(actual.y, expected.y, 1e-9);
  EXPECT_NEAR(actual.width, expected.width, 1e-9);
  EXPECT_NEAR(actual.height, expected.height, 1e-9);
}

// The bundle lists exactly two widgets in a fixed order, and each offers only the medium family.
TEST_F(Bundle, OffersTheStreakWidgetFirstBothMediumOnly) {
  const auto widgets = widgets::SudokuWidgetBundle().body();
  ASSERT_EQ(widgets.size(), 2u);
  struct Expected {
    const char* kind;
    const char* name;
    const char* description;
  };
  // The capitalised names come from the test bundle, which gives each string key its own text in
  // capitals.
  const Expected expected[] = {{"StreakWidget", "DAILY_STREAK", "STREAK_INFO"},
                               {"DCWidget", "DAILY_CHALLENGE", "WIDGET_PREVIEW_DC_SUBTITLE"}};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(expected[i].kind);
    EXPECT_EQ(widgets[i].kind(), expected[i].kind);
    EXPECT_EQ(widgets[i].displayName(), expected[i].name);
    EXPECT_EQ(widgets[i].descriptionText(), expected[i].description);
    EXPECT_EQ(widgets[i].families(),
              std::vector<platform::WidgetFamily>{platform::WidgetFamily::systemMedium});
  }
  EXPECT_EQ(widgets::DCWidget().kind, "DCWidget");
  EXPECT_EQ(widgets::StreakWidget().kind, "StreakWidget");
}

TEST_F(Bundle, BackgroundsAndPaddingBySystemVersionAndOneDeepLink) {
  setNow("2026-03-18T12:00:00+01:00", "Europe/Berlin");
  writeFile("operationRecord.json", R"({"firstOpenTimeString":"2026-03-15 08:00:00"})");
  const std::string link = std::string(widgets::appURLScheme) + "://widget";
  struct Case {
    const char* version;
    bool containerBackground;
  };
  const Case cases[] = {{"17.4", true}, {"17.0", true}, {"16.7", false}};
  // Medium widget size with 16-point margins on each side: 364 − 2×16 = 332 wide and 170 − 2×16 =
  // 138 high.
  const ui::Rect widget{0, 0, 364, 170}, inset{16, 16, 332, 138};
  for (const auto& c : cases) {
    platform::DeviceProfile profile;
    profile.systemVersion = c.version;
    // The profile is set before the bundle is built, so every configuration in this pass sees this
    // case's version.
    platform::DeviceProfile::setCurrent(profile);
    for (const auto& configuration : widgets::SudokuWidgetBundle().body()) {
      SCOPED_TRACE(std::string(c.version) + " " + configuration.kind());
      auto timeline = configuration.timeline({});
      ASSERT_TRUE(timeline);
      ASSERT_EQ(timeline->entries.size(), 1u);
      const platform::WidgetContent content = timeline->entries[0].content();
      ASSERT_TRUE(content.url());
      EXPECT_EQ(content.url()->absoluteString(), link);
      EXPECT_EQ(content.background().has_value(), c.containerBackground);

      // Laid out by the host at medium size so that the margin and background placement can be
      // measured.
      const ui::LayoutTree tree = platform::WidgetHost::layout(content, {364, 170});
      const ui::LayoutNode& margins = tagged(tree.root, "widget.content");
      ASSERT_EQ(margins.children.size(), 1u);
      const ui::LayoutNode& view = margins.children[0];
      const bool isDC = configuration.kind() == "DCWidget";
      if (c.containerBackground) {
        // The host keeps the margins; the background covers the whole widget behind the view.
        expectFrame(tagged(tree.root, "widget.background").frame, widget);
        expectFrame(view.frame, inset);
        EXPECT_NE(view.kind, "padding");
        EXPECT_NE(view.kind, "background");
        // The first Color node under the background is the base fill, covering the whole widget in
        // #F5F7FB; the streak widget adds exactly one gradient.
        const ui::LayoutNode& base = *tagged(tree.root, "widget.background").findAll("Color")[0];
        expectFrame(base.frame, widget);
        EXPECT_TRUE(sameColor(fillOf(base), hexColor("#F5F7FB")));
        if (!isDC) {
          EXPECT_EQ(tagged(tree.root, "widget.background").findAll("LinearGradient").size(), 1u);
        }
      } else {
        // The view pads itself by the default amount over a background that fills the widget.
        EXPECT_EQ(tree.find("widget.background"), nullptr);
        // The view's root is a background node: its first child fills the widget and its second
        // pads the content to the inset.
        ASSERT_EQ(view.kind, "background");
        expectFrame(view.frame, widget);
        ASSERT_EQ(view.children.size(), 2u);
        expectFrame(view.children[0].frame, widget);
        const ui::LayoutNode& padded = view.children[1];
        ASSERT_EQ(padded.kind, "padding");
        expectFrame(padded.children[0].frame, inset);
        const ui::LayoutNode& base = *view.children[0].findAll("Color")[0];
        EXPECT_TRUE(sameColor(fillOf(base), hexColor("#F5F7FB")));
      }
      // In both layouts the widget's own content appears, tagged dc.grid for the daily challenge
      // and streak.newUser for the streak widget.
      EXPECT_NE(tree.find(isDC ? "dc.grid" : "streak.newUser"), nullptr);
    }
  }
  // The standalone deep link matches the URL on every entry.
  EXPECT_EQ(widgets::widgetDeepLink()->absoluteString(), link);
}

// The bundle folder the build makes for the program holds every image the views can name and a
// text for every key they look up.
TEST_F(Bundle, BundleFolderHasEveryImageAndText) {
  // Replaces the test bundle with the folder the build produced, whose path the build supplies as
  // GRID_WIDGETS_BUNDLE.
  platform::Bundle::setMain(std::filesystem::path(GRID_WIDGETS_BUNDLE));
  const platform::Bundle& bundle = platform::Bundle::main();
  EXPECT_FALSE(bundle.bundleIdentifier().empty());
  ASSERT_NE(bundle.object("CFBundleIdentifier"), nullptr);

  std::vector<std::string> images = {"dc_progress_circle_white",
                                     "dc_progress_circle_black",
                                     "dc_finish_image",
                                     "streak_fire_not_start",
                                     "streak_today",
                                     "streak_not_today",
                                     "day_finish",
                                     "day_not_finish",
                                     "day_finish_gift",
                                     "day_not_finish_gift"};
  for (int month = 1; month <= 12; ++month) {
    // Four combinations per month give 48 trophy names. The style reaches trophyImageName through
    // the record file written just before each call.
    for (auto [winning, total, style] : {std::tuple{31, 31, false}, std::tuple{0, 31, false},
                                         std::tuple{12, 31, true}, std::tuple{3, 31, true}}) {
      writeFile("operationRecord.json",
                std::string(R"({"isNewDCTrophyStyle":)") + (style ? "true}" : "false}"));
      images.push_back(widgets::DCWidgetHelper::trophyImageName(month, winning, total));
    }
  }
  // Ten fixed names plus 48 trophy names. Duplicates are kept, so this counts calls, not distinct
  // images.
  EXPECT_EQ(images.size(), 58u);
  for (const auto& name : images) {
    SCOPED_TRACE(name);
    // An image name that resolves to a bundle asset lays out with a drawing, an asset and a
    // nonzero size.
    const ui::LayoutTree tree = ui::layout(ui::Image(name), {200, 200});
    const ui::ImageDrawing* drawing = tree.root.image();
    ASSERT_NE(drawing, nullptr);
    ASSERT_NE(drawing->asset, nullptr);
    EXPECT_GT(tree.root.frame.width, 0);
    EXPECT_GT(tree.root.frame.height, 0);
    // One PNG for each scale a phone draws at.
    std::vector<int> scales;
    for (const auto& file : bundle.assetFiles(name)) scales.push_back(file.scale);
    EXPECT_EQ(scales, (std::vector<int>{1, 2, 3}));
  }

  // The strings file is read as raw JSON so that each key, including the format keys %lld and %@,
  // can be checked for nonempty text.
  std::ifstream file(std::filesystem::path(GRID_WIDGETS_BUNDLE) / "strings" / "en.json");
  std::stringstream text;
  text << file.rdbuf();
  const auto strings = platform::JSONSerialization::jsonObject(text.str());
  ASSERT_TRUE(strings && strings->asDictionary());
  for (const char* key :
       {"sun", "mon", "tue", "wed", "thu", "fri", "sat", "daily_challenge", "daily_streak",
        "widget_preview_dc_subtitle", "streak_info", "widget_fire_countdown_text",
        "widget_fire_days_left", "widget_fire_is_lit_today", "widget_fire_light_today",
        "time_unit_day", "days", "%lld", "%@"}) {
    const platform::Value* value = strings->asDictionary()->find(key);
    EXPECT_TRUE(value && value->asString() && !value->asString()->empty()) << key;
  }
  const std::string daysLeft = bundle.localizedString("widget_fire_days_left");
  const auto first = daysLeft.find("[p1]");
  ASSERT_NE(first, std::string::npos);
  // The second search starts just past the first hit, so [p1] must occur exactly once.
  EXPECT_EQ(daysLeft.find("[p1]", first + 1), std::string::npos);
  // The formats the views fill keep their one placeholder.
  EXPECT_EQ(
      ui::layout(widgets::localizedText("%lld", {std::int64_t{42}}), {100, 40}).root.text()->string,
      "42");
  EXPECT_EQ(
      ui::layout(widgets::localizedText("%@", {std::string("Mon")}), {100, 40}).root.text()->string,
      "Mon");
}

}  // namespace
