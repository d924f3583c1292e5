// Views under test: a widget environment whose main bundle is a small test bundle (strings that
// tell keys apart, images of one flat colour each) and pixel probes of rendered images.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/foundation/bundle.h"
#include "platform/ui/layout.h"
#include "platform/ui/renderer.h"
#include "view_support.h"
#include "widget_test_support.h"

namespace widgets::testing {

namespace ui = platform::ui;

// A layout node's colour, for comparisons with a tolerance.
inline ::testing::AssertionResult sameColor(const ui::Color& actual, const ui::Color& expected) {
  auto off = [](double a, double b) { return std::abs(a - b) > 1e-9; };
  if (off(actual.red, expected.red) || off(actual.green, expected.green) ||
      off(actual.blue, expected.blue) || off(actual.alpha, expected.alpha)) {
    return ::testing::AssertionFailure()
           << "colour (" << actual.red << ", " << actual.green << ", " << actual.blue << ", "
           << actual.alpha << ") is not (" << expected.red << ", " << expected.green << ", "
           << expected.blue << ", " << expected.alpha << ")";
  }
  return ::testing::AssertionSuccess();
}

inline ui::Pixel toPixel(const ui::Color& color) {
  auto byte = [](double v) { return static_cast<std::uint8_t>(v * 255 + 0.5); };
  return {byte(color.red), byte(color.green), byte(color.blue), byte(color.alpha)};
}

// The pixel under the point `at` (in points) is near `expected`.
inline ::testing::AssertionResult pixelNear(const ui::RenderedImage& image, double scale,
                                            ui::Point at, const ui::Color& expected,
                                            int tolerance = 4) {
  const ui::Pixel actual =
      image.pixel(static_cast<int>(at.x * scale), static_cast<int>(at.y * scale));
  const ui::Pixel want = toPixel(expected);
  auto off = [&](int a, int b) { return std::abs(a - b) > tolerance; };
  if (off(actual.red, want.red) || off(actual.green, want.green) || off(actual.blue, want.blue) ||
      off(actual.alpha, want.alpha)) {
    return ::testing::AssertionFailure()
           << "pixel at (" << at.x << ", " << at.y << ") is (" << +actual.red << ", "
           << +actual.green << ", " << +actual.blue << ", " << +actual.alpha << "), not ("
           << +want.red << ", " << +want.green << ", " << +want.blue << ", " << +want.alpha << ")";
  }
  return ::testing::AssertionSuccess();
}

// The node tagged `id` inside `node`'s subtree; fails the test when it is missing.
inline const ui::LayoutNode& tagged(const ui::LayoutNode& node, std::string_view id) {
  const ui::LayoutNode* found = node.find(id);
  if (!found) {
    ADD_FAILURE() << "no node tagged " << id;
    static const ui::LayoutNode none;
    return none;
  }
  return *found;
}

// The colour a shape node fills with (black when it is not a flat colour).
inline ui::Color fillOf(const ui::LayoutNode& node) {
  const ui::ShapeDrawing* shape = node.shape();
  if (!shape || !std::holds_alternative<ui::Color>(shape->style)) return {};
  return std::get<ui::Color>(shape->style);
}

// The widget environment with a test bundle as the main bundle: each string's text is its key
// in capitals ("%lld" and "%@" stay formats) unless given, and each image is a square of one
// colour.
class ViewEnvironment : public WidgetEnvironment {
 public:
  void SetUp() override {
    WidgetEnvironment::SetUp();
    bundle_ = home_ / "TestBundle";
    std::filesystem::create_directories(bundle_ / "assets");
    std::filesystem::create_directories(bundle_ / "strings");
    writeStrings({});
  }
  void TearDown() override {
    platform::Bundle::setMain(std::nullopt);
    WidgetEnvironment::TearDown();
  }

  // The strings table: every key the views use, overridden by `texts`.
  void writeStrings(const std::map<std::string, std::string>& texts) {
    std::map<std::string, std::string> table;
    for (const char* key :
         {"sun", "mon", "tue", "wed", "thu", "fri", "sat", "daily_challenge", "daily_streak",
          "widget_preview_dc_subtitle", "streak_info", "widget_fire_countdown_text",
          "widget_fire_is_lit_today", "widget_fire_light_today", "time_unit_day", "days"}) {
      std::string text = key;
      for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      table[key] = text;
    }
    table["widget_fire_days_left"] = "LEFT [p1] DAYS";
    for (const auto& [key, text] : texts) table[key] = text;
    std::ofstream out(bundle_ / "strings" / "en.json", std::ios::trunc);
    out << "{";
    const char* separator = "";
    for (const auto& [key, text] : table) {
      out << separator << "\"" << key << "\":\"" << text << "\"";
      separator = ",";
    }
    out << "}";
    out.close();
    platform::Bundle::setMain(bundle_);
  }

  // An image `name` of 10 by 10 points in `color` ("#RRGGBB"), one PNG per scale as the
  // extension's bundle has them.
  void writeImage(const std::string& name, const std::string& color) {
    for (int scale : {1, 2, 3}) {
      auto image = ui::render(ui::View(hexColor(color)), {10, 10}, {}, {.scale = double(scale)});
      ASSERT_TRUE(image);
      const auto file = name + "@" + std::to_string(scale) + "x.png";
      ASSERT_TRUE(image->writePNG(bundle_ / "assets" / file));
    }
    platform::Bundle::setMain(bundle_);
  }

  std::filesystem::path bundle_;
};

}  // namespace widgets::testing
