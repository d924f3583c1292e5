/*
 * Renders declarative views to bitmaps and checks chosen pixels, image sizes and PNG output
 * against colours worked out by hand. Each test builds a view and renders it at a scale, either
 * directly or through expectProbes. It then compares pixels within a small tolerance, with
 * expected colours converted to bytes by toPixel. The fixture draws PNG assets with the same
 * renderer into a temporary folder and points the main bundle at it, so images named in the tests
 * load from there. Probe positions are given in points and multiplied by the scale to find the
 * pixel.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/foundation/bundle.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/ui.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::ui;

constexpr Color kRed{1, 0, 0}, kGreen{0, 1, 0}, kBlue{0, 0, 1};

Pixel toPixel(const Color& color) {
  // Maps a 0–1 component to the nearest byte: 0.5 gives 0.5 × 255 + 0.5 = 128, and 1 gives exactly
  // 255.
  auto byte = [](double v) { return static_cast<std::uint8_t>(v * 255 + 0.5); };
  return {byte(color.red), byte(color.green), byte(color.blue), byte(color.alpha)};
}

// The pixel under the point (x, y) in points.
Pixel probe(const RenderedImage& image, double scale, double x, double y) {
  // Truncates, so point (25, 50) at scale 2 reads pixel (50, 100). A point on the far edge, such
  // as 100 in a 100-point image, would fall outside the bitmap, hence probes at 99.9.
  return image.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale));
}

::testing::AssertionResult near(const Pixel& actual, const Pixel& expected, int tolerance = 3) {
  // Each channel may differ by at most the tolerance, which absorbs rounding and antialiasing; any
  // one channel beyond it fails.
  auto off = [&](int a, int b) { return std::abs(a - b) > tolerance; };
  if (off(actual.red, expected.red) || off(actual.green, expected.green) ||
      off(actual.blue, expected.blue) || off(actual.alpha, expected.alpha)) {
    // Unary plus prints the byte channels as numbers rather than as characters.
    return ::testing::AssertionFailure()
           << "pixel (" << +actual.red << ", " << +actual.green << ", " << +actual.blue << ", "
           << +actual.alpha << ") is not near (" << +expected.red << ", " << +expected.green << ", "
           << +expected.blue << ", " << +expected.alpha << ")";
  }
  return ::testing::AssertionSuccess();
}

// One expectation for expectProbes: a label for the failure trace, a point, and the colour the
// pixel there should have.
struct Probe {
  const char* what;
  Point at;  // points
  Color expected;
};

// Renders once over an opaque background, white unless given, so transparent areas read as that
// colour, then checks every probe; a failed render ends the helper before any probe.
void expectProbes(const View& view, Size size, double scale, const std::vector<Probe>& probes,
                  Color background = Color::white) {
  auto image = render(view, size, {}, {.scale = scale, .background = background});
  ASSERT_TRUE(image);
  for (const auto& p : probes) {
    SCOPED_TRACE(p.what);
    EXPECT_TRUE(near(probe(*image, scale, p.at.x, p.at.y), toPixel(p.expected)));
  }
}

class UIRender : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = home_.path();
    fs::create_directories(folder_ / "assets");
    // Asset files drawn by the renderer itself. A black square in the middle half of a
    // transparent 20 by 20 point canvas, at 1x and 2x.
    const View square = View(Color::black).frame({.width = 10, .height = 10});
    writePNG("square@1x", square, {20, 20}, 1);
    writePNG("square@2x", square, {20, 20}, 2);
    // A plain red PNG (one pixel per point).
    writePNG("red", View(kRed), {4, 4}, 1);
    // 10 by 10 points in a colour per scale: red at 1x, green at 2x, blue at 3x.
    writePNG("scaled@1x", View(kRed), {10, 10}, 1);
    writePNG("scaled@2x", View(kGreen), {10, 10}, 2);
    writePNG("scaled@3x", View(kBlue), {10, 10}, 3);
    // Set after the assets exist, so images named in the tests are looked up in this folder.
    platform::Bundle::setMain(folder_);
  }
  // Clears the main bundle so later tests do not inherit this test's temporary folder.
  void TearDown() override { platform::Bundle::setMain(std::nullopt); }
  // Renders with no background, so uncovered areas stay transparent, and saves assets/<name>.png;
  // the @1x, @2x and @3x suffixes mark the scale each file was drawn at.
  void writePNG(const std::string& name, const View& view, Size size, double scale) {
    auto image = render(view, size, {}, {.scale = scale});
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->writePNG(folder_ / "assets" / (name + ".png")));
  }
  platform::testing::TempHome home_;
  fs::path folder_;
};

TEST_F(UIRender, FillsShapesAndOffsetsAtKnownPoints) {
  // A red column on the left, a blue circle on the right, a green square moved down by offset.
  View view = HStack(0, {View(kRed).frame({.width = 50, .height = 100}),
                         ZStack({Circle().fill(kBlue).frame({.width = 50, .height = 50}),
                                 View(kGreen).frame({.width = 10, .height = 10}).offset(0, 40)})});
  // The stack gives the red column x 0–50 and the ZStack x 50–100. The probes expect the circle to
  // span x 50–100 and y 25–75, so (52, 27) lies in its frame but outside the curve. The green
  // square, centred at (75, 50) and moved 40 down, covers y 85–95, leaving blue at its old place.
  expectProbes(view, {100, 100}, 2,
               {
                   {"rectangle inside", {25, 50}, kRed},
                   {"rectangle's neighbour", {49, 99}, kRed},
                   {"circle centre", {75, 45}, kBlue},
                   {"circle's frame corner", {52, 27}, Color::white},
                   {"circle's edge at its top", {75, 26}, kBlue},
                   {"offset square", {75, 90}, kGreen},
                   {"where the square was", {75, 50.5}, kBlue},
               });

  // A 60-point circle centred in 100 points has its top edge at y 20, where the 4-point stroke
  // lies; y 16 is clear of it and the centre stays unfilled.
  View ring = Circle().stroke(kGreen, 4).frame({.width = 60, .height = 60});
  expectProbes(ring, {100, 100}, 3,
               {
                   {"inside the ring", {50, 50}, Color::white},
                   {"on the ring", {50, 20}, kGreen},
                   {"outside the ring", {50, 16}, Color::white},
               });
}

TEST_F(UIRender, GradientsRunFromStartToEndOverTheBase) {
  // Probes at 99.9 stay in the last pixel row or column; halfway, red and blue mix evenly to (0.5,
  // 0, 0.5).
  expectProbes(LinearGradient({{kRed, 0}, {kBlue, 1}}, UnitPoint::top, UnitPoint::bottom),
               {40, 100}, 1,
               {
                   {"top", {20, 0}, kRed},
                   {"bottom", {20, 99.9}, kBlue},
                   {"middle", {20, 50}, Color(0.5, 0, 0.5)},
               });
  expectProbes(LinearGradient({{kRed, 0}, {kBlue, 1}}, UnitPoint::leading, UnitPoint::trailing),
               {100, 40}, 1, {{"leading", {0, 20}, kRed}, {"trailing", {99.9, 20}, kBlue}});

  // A base colour under a fade that is clear from the middle down.
  const Color base{0.2, 0.4, 0.6}, fade{1, 0.5, 0};
  // At the top the fade sits at half opacity over the base: red 0.5 × 1 + 0.5 × 0.2 = 0.6, green
  // 0.5 × 0.5 + 0.5 × 0.4 = 0.45, blue 0 + 0.5 × 0.6 = 0.3. From the middle down the fade is clear
  // and only the base shows.
  View background =
      ZStack({View(base),
              LinearGradient({{fade.opacity(0.5), 0}, {fade.opacity(0), 0.5}, {fade.opacity(0), 1}},
                             UnitPoint::top, UnitPoint::bottom)});
  expectProbes(background, {50, 100}, 2,
               {
                   {"top: half the fade over the base", {25, 0}, Color(0.6, 0.45, 0.3)},
                   {"below the middle: the base", {25, 75}, base},
               });
}

TEST_F(UIRender, ImagesDrawFromAssetsAndTemplatesTakeTheTint) {
  // The square asset is a 20-point canvas with its middle half black. Stretched to 100 points, the
  // black spans 25–75 and (10, 10) falls in the transparent margin. Only the template rendering
  // takes the foreground colour.
  auto square = [](bool asTemplate) {
    Image image = Image("square").resizable();
    if (asTemplate) image = image.renderingMode(Image::TemplateRenderingMode::template_);
    return image.foregroundColor(kGreen).frame({.width = 100, .height = 100});
  };
  expectProbes(square(true), {100, 100}, 1,
               {{"tinted centre", {50, 50}, kGreen}, {"clear margin", {10, 10}, Color::white}});
  expectProbes(square(false), {100, 100}, 1,
               {{"own colour", {50, 50}, Color::black}, {"clear margin", {10, 10}, Color::white}});
  // The 4-point red PNG stretched to 40 points and centred in 100 covers 30–70, so (40, 40) is
  // inside and (25, 25) is outside.
  expectProbes(Image("red").resizable().frame({.width = 40, .height = 40}), {100, 100}, 2,
               {{"PNG stretched", {40, 40}, kRed}, {"outside it", {25, 25}, Color::white}});
  // A name with no file draws nothing but does not fail the render.
  expectProbes(Image("missing").resizable().frame({.width = 40, .height = 40}), {100, 100}, 2,
               {{"missing draws nothing", {50, 50}, Color::white}});
}

TEST_F(UIRender, ImagesDrawFromTheFileMadeForTheScale) {
  // The file for the scale, else the next larger one, else the largest.
  const struct {
    double scale;
    Color expected;
  } cases[] = {{1, kRed}, {2, kGreen}, {3, kBlue}, {1.5, kGreen}, {4, kBlue}};
  for (const auto& c : cases) {
    SCOPED_TRACE("scale " + std::to_string(c.scale));
    // The 10-point image centred in 20 points spans 5–15, so (10, 10) is inside and (2, 2)
    // outside.
    expectProbes(Image("scaled").id("image"), {20, 20}, c.scale,
                 {{"inside", {10, 10}, c.expected}, {"outside", {2, 2}, Color::white}});
    // Its size in points is the same from every file.
    EXPECT_EQ(layout(Image("scaled").id("image"), {20, 20}).find("image")->frame,
              (Rect{5, 5, 10, 10}));
  }
}

TEST_F(UIRender, TextDrawsInsideItsFrame) {
  const double scale = 2;
  View view =
      Text("Streak 12").font(Font::system(20, Font::Weight::bold)).foregroundColor(kBlue).id("t");
  // Laid out before rendering so the text node's frame comes from the same tree that is drawn.
  LayoutTree tree = layout(view, {200, 60});
  auto image = render(tree, {.scale = scale, .background = Color::white});
  ASSERT_TRUE(image);
  const Rect frame = tree.find("t")->frame;
  int inside = 0, inked = 0, bluest = 0, strayOutside = 0;
  for (int y = 0; y < image->height(); ++y) {
    for (int x = 0; x < image->width(); ++x) {
      Pixel p = image->pixel(x, y);
      bool ink = p != toPixel(Color::white);
      // The pixel's centre in points: pixel 10 at scale 2 is centred at 5.25.
      double px = (x + 0.5) / scale, py = (y + 0.5) / scale;
      // The frame is grown by one point on each side so antialiased edges just past the glyphs do
      // not count as stray ink.
      bool within = px >= frame.minX() - 1 && px <= frame.maxX() + 1 && py >= frame.minY() - 1 &&
                    py <= frame.maxY() + 1;
      if (within) {
        ++inside;
        inked += ink;
        // 255 minus red reaches 255 only where red is 0, which over white means full blue ink.
        bluest = std::max(bluest, 255 - p.red);
      } else {
        strayOutside += ink;
      }
    }
  }
  EXPECT_GT(inked, inside / 10);
  EXPECT_EQ(bluest, 255);  // some pixels are fully in the text colour
  EXPECT_EQ(strayOutside, 0);
}

TEST_F(UIRender, ImageSizeBackgroundAndOutput) {
  // 50.2 points at scale 3 is 150.6 pixels, rounded up to 151; 30 points gives exactly 90.
  auto image = render(View(kRed).frame({.width = 10, .height = 10}), {50.2, 30}, {}, {.scale = 3});
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 151);
  EXPECT_EQ(image->height(), 90);
  EXPECT_EQ(probe(*image, 3, 1, 1).alpha, 0);  // no background: transparent
  EXPECT_TRUE(near(probe(*image, 3, 25, 15), toPixel(kRed)));

  std::string png = image->pngData();
  ASSERT_GT(png.size(), 8u);
  // The eight-byte signature every PNG starts with.
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_FALSE(image->writePNG(folder_ / "no-such-folder" / "out.png"));

  // A zero-sized area, or a scale that would make an enormous bitmap, makes render return an empty
  // result.
  EXPECT_FALSE(render(View(kRed), {0, 10}, {}));
  EXPECT_FALSE(render(View(kRed), {10, 10}, {}, {.scale = 1e6}));
}

// What is written as PNG reads back as the pixels drawn: opaque, translucent (colours no longer
// premultiplied), transparent, and the antialiased edge of a circle; the file and the bytes in
// memory are the same PNG.
TEST_F(UIRender, WrittenPNGReadsBackAsThePixelsDrawn) {
  // Columns of 6, 6, 6 and 12 points fill 30 of the 36 and the spacer takes the rest; at scale 2
  // the image is 72 by 24 pixels.
  const View art = HStack(0, {View(kRed).frame({.width = 6, .height = 12}),
                              View(Color(0.2, 0.6, 1, 0.5)).frame({.width = 6, .height = 12}),
                              View(Color(1, 0.5, 0, 0.1)).frame({.width = 6, .height = 12}),
                              Circle().fill(kGreen).frame({.width = 12, .height = 12}), Spacer()});
  const Size size{36, 12};
  auto drawn = render(art, size, {}, {.scale = 2});
  ASSERT_TRUE(drawn);
  // Written into the assets folder with an @2x suffix so Image("art") below loads it back from the
  // main bundle.
  const fs::path file = folder_ / "assets" / "art@2x.png";
  ASSERT_TRUE(drawn->writePNG(file));
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(drawn->pngData(), bytes);

  // Drawn at the same size and scale, the loaded file should cover exactly the original's pixels.
  auto read = render(Image("art").id("art"), size, {}, {.scale = 2});
  ASSERT_TRUE(read);
  ASSERT_EQ(read->width(), drawn->width());
  ASSERT_EQ(read->height(), drawn->height());
  int translucent = 0;
  for (int y = 0; y < drawn->height(); ++y) {
    for (int x = 0; x < drawn->width(); ++x) {
      SCOPED_TRACE("pixel " + std::to_string(x) + ", " + std::to_string(y));
      const Pixel expected = drawn->pixel(x, y);
      // Counts partly transparent pixels so the final check can confirm that translucent cases
      // were compared at all.
      translucent += expected.alpha > 0 && expected.alpha < 255;
      // Colours of faint pixels lose precision once premultiplied again.
      ASSERT_TRUE(near(read->pixel(x, y), expected, expected.alpha < 64 ? 24 : 2));
    }
  }
  EXPECT_GT(translucent, 0);
}

}  // namespace
