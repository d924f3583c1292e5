/*
 * Draws UIKit-style view hierarchies at three pixels per point and checks both the layout tree and
 * the pixels. viewHierarchyLayout turns a window or a label into a tree in which a label's node
 * holds one text child. measureText then reports that text's size, line count and line bottoms.
 * drawViewHierarchy renders the same hierarchy, and the helpers read single pixels or count dark
 * ones in a rectangle.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/text.h"
#include "platform/uikit/ui_label.h"
#include "platform/uikit/ui_view_controller.h"
#include "platform/uikit/ui_window.h"
#include "platform/uikit/view_drawing.h"

namespace {

using platform::CGRect;
using platform::UIColor;
using platform::ui::Pixel;

constexpr double kScale = 3;

// The pixel under the point (x, y) in points.
Pixel probe(const platform::ui::RenderedImage& image, double x, double y) {
  return image.pixel(static_cast<int>(x * kScale), static_cast<int>(y * kScale));
}

// Dark pixels (text) inside the rectangle, in points.
int darkPixels(const platform::ui::RenderedImage& image, const CGRect& rect) {
  int dark = 0;
  // Runs from the pixel holding the near edge up to, but not including, the far edge times the
  // scale: 30–170 points covers pixels 90–509.
  for (int y = static_cast<int>(rect.minY() * kScale); y < rect.maxY() * kScale; ++y) {
    for (int x = static_cast<int>(rect.minX() * kScale); x < rect.maxX() * kScale; ++x) {
      const Pixel p = image.pixel(x, y);
      // Dark means nearly opaque with every channel below 100, which white, blue and red all fail,
      // so only text ink counts.
      if (p.alpha > 200 && p.red < 100 && p.green < 100 && p.blue < 100) ++dark;
    }
  }
  return dark;
}

std::shared_ptr<platform::UILabel> makeLabel(CGRect frame, std::string text) {
  auto label = std::make_shared<platform::UILabel>(frame);
  label->setText(std::move(text));
  // Zero lifts the line limit, so each test starts from unlimited lines.
  label->setNumberOfLines(0);
  return label;
}

TEST(UIKitDrawing, WindowWithSheetClippingAndChineseText) {
  platform::UIWindow window(CGRect(0, 0, 200, 300));
  auto root = std::make_shared<platform::UIViewController>();
  window.setRootViewController(root);
  root->view()->setBackgroundColor(UIColor(0, 0, 1, 1));
  auto card = std::make_shared<platform::UIView>(CGRect(20, 100, 160, 150));
  card->setBackgroundColor(UIColor::white());
  card->setCornerRadius(20);
  card->setClipsToBounds(true);
  auto red = std::make_shared<platform::UIView>(CGRect(0, 0, 160, 40));  // cut at the corners
  red->setBackgroundColor(UIColor(1, 0, 0, 1));
  card->addSubview(red);
  auto hidden = std::make_shared<platform::UIView>(CGRect(0, 0, 200, 300));
  hidden->setBackgroundColor(UIColor(0, 1, 0, 1));
  // Hidden, so although it covers the whole window, none of the probes may see green.
  hidden->setHidden(true);
  root->view()->addSubview(card);
  root->view()->addSubview(hidden);
  auto label = makeLabel(CGRect(10, 50, 140, 90), "按日历 repeat：true 防打扰类型：0 - 每日挑战");
  label->setAccessibilityIdentifier("label");
  card->addSubview(label);

  const auto tree = platform::viewHierarchyLayout(window);
  const auto* labelNode = tree.find("label");
  ASSERT_NE(labelNode, nullptr);
  ASSERT_EQ(labelNode->children.size(), 1u);
  const auto* text = labelNode->children[0].text();
  ASSERT_NE(text, nullptr);
  // Zero unknown glyphs means the fonts cover every character of the mixed-script text.
  EXPECT_EQ(platform::ui::measureText(*text).unknownGlyphs, 0);
  // In window coordinates: the card's origin (20, 100) plus the label's (10, 50).
  EXPECT_EQ(labelNode->frame, (platform::ui::Rect{30, 150, 140, 90}));
  // Several lines, centred vertically in the label.
  const auto& textFrame = labelNode->children[0].frame;
  EXPECT_GT(textFrame.height, 40);
  // The text's centre must sit at the label's centre, 150 + 90 / 2 = 195.
  EXPECT_NEAR(textFrame.y + textFrame.height / 2, 150 + 45, 0.01);

  auto image = platform::drawViewHierarchy(window);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 600);
  EXPECT_EQ(image->height(), 900);
  EXPECT_EQ(probe(*image, 5, 5), (Pixel{0, 0, 255, 255}));          // the root view
  EXPECT_EQ(probe(*image, 100, 110), (Pixel{255, 0, 0, 255}));      // the red band
  // Inside the card's frame but outside its 20-point corner curve, so clipping shows the blue
  // root.
  EXPECT_EQ(probe(*image, 21, 101), (Pixel{0, 0, 255, 255}));       // cut at the rounded corner
  // Below the label, which ends at y 240, and above the card's bottom at 250.
  EXPECT_EQ(probe(*image, 100, 245), (Pixel{255, 255, 255, 255}));  // the card
  EXPECT_GT(darkPixels(*image, CGRect(30, 150, 140, 90)), 500);     // the text
}

TEST(UIKitDrawing, LabelShrinksOrCutsText) {
  // Forty Ws cannot fit in 100 by 40 points at the default 17-point size.
  const std::string text(40, 'W');
  auto shrinking = makeLabel(CGRect(0, 0, 100, 40), text);
  shrinking->setAdjustsFontSizeToFitWidth(true);
  auto cut = makeLabel(CGRect(0, 0, 100, 40), text);
  auto floored = makeLabel(CGRect(0, 0, 100, 40), text);
  floored->setAdjustsFontSizeToFitWidth(true);
  floored->setMinimumScaleFactor(0.9);

  for (auto* label : {shrinking.get(), cut.get(), floored.get()})
    label->setAccessibilityIdentifier("l");
  auto textOf = [](platform::UILabel& label) {
    auto tree = platform::viewHierarchyLayout(label);
    EXPECT_EQ(tree.root.children.size(), 1u);
    return *tree.root.children.at(0).text();
  };
  const auto shrunk = textOf(*shrinking);
  // Shrinking lowers the font until the text fits the height and sets no line cap.
  EXPECT_LT(shrunk.font.size, 17);
  EXPECT_LE(platform::ui::measureText(shrunk).size.height, 40);
  EXPECT_FALSE(shrunk.maxLines.has_value());

  const auto capped = textOf(*cut);
  // Without shrinking the font stays at 17, and a line cap keeps the text within the height.
  EXPECT_EQ(capped.font.size, 17);
  ASSERT_TRUE(capped.maxLines.has_value());
  EXPECT_LE(platform::ui::measureText(capped).size.height, 40);

  const auto floor = textOf(*floored);
  // The 0.9 floor stops the font at 17 × 0.9 = 15.3; the text still does not fit, so a line cap is
  // set as well.
  EXPECT_NEAR(floor.font.size, 17 * 0.9, 1e-9);
  EXPECT_TRUE(floor.maxLines.has_value());
}

// A text of many paragraphs shows its first lines, as many as the label allows and holds, ending
// in an ellipsis: the cap is on the whole text, not on each paragraph.
TEST(UIKitDrawing, LabelOfManyParagraphsShowsItsFirstLines) {
  const auto paragraphs = [](int count, std::string first = "line 0") {
    std::string text = std::move(first);
    for (int i = 1; i < count; ++i) text += "\nline " + std::to_string(i);
    return text;
  };
  // Two 30-letter words, so in the 100-point case the first paragraph alone wraps past the
  // three-line cap.
  const std::string wrapping = std::string(30, 'W') + " " + std::string(30, 'W');
  struct Case {
    const char* name;
    CGRect frame;
    std::string text;
    int numberOfLines;
    bool adjusts;
    int mostLines;  // 0: as many as the height holds
  };
  const Case cases[] = {
      {"no limit", CGRect(0, 0, 200, 60), paragraphs(200), 0, false, 0},
      {"limit of two", CGRect(0, 0, 200, 400), paragraphs(200), 2, false, 2},
      {"wrapped first paragraph", CGRect(0, 0, 100, 400), paragraphs(5, wrapping), 3, false, 3},
      {"a debug row's body", CGRect(0, 0, 393, 150), paragraphs(20000), 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto label = makeLabel(c.frame, c.text);
    label->setNumberOfLines(c.numberOfLines);
    label->setAdjustsFontSizeToFitWidth(c.adjusts);
    const auto tree = platform::viewHierarchyLayout(*label);
    ASSERT_EQ(tree.root.children.size(), 1u);
    const auto& node = tree.root.children[0];
    const auto measured = platform::ui::measureText(*node.text());
    // The small slack absorbs floating-point error in the summed line heights.
    EXPECT_LE(measured.size.height, c.frame.height() + 1e-6);
    EXPECT_GE(node.frame.y, 0);  // the first line is inside the label, not above it
    if (c.mostLines > 0) {
      EXPECT_EQ(measured.lineCount, c.mostLines);
    }
    // Every line shown is one the height holds.
    EXPECT_LE(measured.lineBottoms.back(), c.frame.height() + 1e-6);
  }
}

}  // namespace
