/*
 * Lays out view trees with layout() on a given canvas size and checks the frames of nodes tagged
 * with id() against expected rectangles. Table-driven cases cover how stacks share length by
 * flexibility, alignment, padding, offset and bounded frames, geometry and environment readers,
 * text wrapping and baselines. The image tests use a fixture that renders black PNGs into an
 * assets folder inside a temporary home and makes that folder the main bundle, so Image names
 * resolve to those files until TearDown clears it. Frames are doubles and are compared within
 * 1e-6.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/bundle.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/ui.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::ui;

// The id given with View::id() and the frame, in canvas coordinates, that the node with that id
// must have.
struct Expected {
  std::string id;
  Rect frame;
};

// Lays `view` out in `canvas` and checks the frames of the tagged nodes.
void expectFrames(const View& view, Size canvas, const std::vector<Expected>& expected) {
  LayoutTree tree = layout(view, canvas);
  for (const auto& e : expected) {
    SCOPED_TRACE(e.id);
    // find returns null for an id that is not in the tree; the ASSERT then returns from
    // expectFrames, skipping the remaining expectations of this case.
    const LayoutNode* node = tree.find(e.id);
    ASSERT_NE(node, nullptr);
    EXPECT_NEAR(node->frame.x, e.frame.x, 1e-6);
    EXPECT_NEAR(node->frame.y, e.frame.y, 1e-6);
    EXPECT_NEAR(node->frame.width, e.frame.width, 1e-6);
    EXPECT_NEAR(node->frame.height, e.frame.height, 1e-6);
  }
}

// A missing width or height leaves the box flexible on that axis, so it takes whatever length its
// parent offers there.
View box(const char* id, std::optional<double> width = std::nullopt,
         std::optional<double> height = std::nullopt) {
  return View(Color::black).frame({.width = width, .height = height}).id(id);
}

struct Case {
  const char* name;
  View view;
  Size canvas;
  std::vector<Expected> expected;
};

// SCOPED_TRACE attaches the case name to any failure inside expectFrames, so a failure names the
// case that produced it.
void runCases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectFrames(c.view, c.canvas, c.expected);
  }
}

// Fixed lengths and spacing are taken first and the remainder is shared by flexible children: 300
// - 50 - 30 leaves 220 for the spacer, whose zero height is centred at y 50; 300 - 100 - 10 leaves
// 190 for a.
TEST(UILayout, StacksDivideTheirLengthByFlexibility) {
  // Default spacing is 8: 40 + 8 + 40 = 88, centred in 300 gives x 106 and 154, at y (100 - 10) /
  // 2 = 45. Spacer(50) reserves 50 first, so a and b share 250 as 125 each. Empty views change
  // nothing. In the VStack, 100 - 20 - 30 leaves 50 and puts b at y 70. Two infinite maxWidth
  // frames split 200 into 100 each, with height 12 centred at y 19.
  runCases({
      {"spacer takes what fixed frames leave",
       HStack(0, {box("a", 50), Spacer().id("s"), box("b", 30)}),
       {300, 100},
       {{"a", {0, 0, 50, 100}}, {"s", {50, 50, 220, 0}}, {"b", {270, 0, 30, 100}}}},
      {"flexible child takes the rest after a fixed one and the spacing",
       HStack(10, {box("a"), box("b", 100)}),
       {300, 100},
       {{"a", {0, 0, 190, 100}}, {"b", {200, 0, 100, 100}}}},
      {"equally flexible children share equally",
       HStack(0, {box("a"), box("b"), box("c")}),
       {300, 60},
       {{"a", {0, 0, 100, 60}}, {"b", {100, 0, 100, 60}}, {"c", {200, 0, 100, 60}}}},
      {"default spacing between views, the stack centred in the canvas",
       HStack({box("a", 40, 10), box("b", 40, 10)}),
       {300, 100},
       {{"a", {106, 45, 40, 10}}, {"b", {154, 45, 40, 10}}}},
      {"no default spacing next to a spacer",
       HStack({box("a", 40, 10), Spacer(), box("b", 40, 10)}),
       {300, 100},
       {{"a", {0, 45, 40, 10}}, {"b", {260, 45, 40, 10}}}},
      {"a spacer's minimum length is held back before other views choose",
       HStack(0, {box("a"), Spacer(50).id("s"), box("b")}),
       {300, 20},
       {{"a", {0, 0, 125, 20}}, {"s", {125, 10, 50, 0}}, {"b", {175, 0, 125, 20}}}},
      {"empty views take no space and no spacing",
       HStack({box("a", 40, 10), EmptyView(), box("b", 40, 10)}),
       {300, 100},
       {{"a", {106, 45, 40, 10}}, {"b", {154, 45, 40, 10}}}},
      {"vertical stack with a spacer between fixed heights",
       VStack(0, {box("a", std::nullopt, 20), Spacer(), box("b", std::nullopt, 30)}),
       {80, 100},
       {{"a", {0, 0, 80, 20}}, {"b", {0, 70, 80, 30}}}},
      {"infinite max width shares a row equally",
       HStack(0, {Text("M").frame({.maxWidth = infinity}).frame({.height = 12}).id("a"),
                  Text("Wednesday").frame({.maxWidth = infinity}).frame({.height = 12}).id("b")}),
       {200, 50},
       {{"a", {0, 19, 100, 12}}, {"b", {100, 19, 100, 12}}}},
  });
}

TEST(UILayout, AlignmentPlacesChildrenAcrossTheAxis) {
  // In a column 100 wide, the 40-wide child sits at x 0, (100 - 40) / 2 = 30 or 100 - 40 = 60.
  auto column = [](HorizontalAlignment alignment) {
    return VStack(alignment, 0, {box("wide", 100, 10), box("narrow", 40, 10)}).id("stack");
  };
  // In a row 50 tall, the 20-tall child sits at y 0, 15 or 30.
  auto row = [](VerticalAlignment alignment) {
    return HStack(alignment, 0, {box("tall", 10, 50), box("short", 10, 20)}).id("stack");
  };
  // The 20-point box inside a 100-point frame lands at 0, 40 or 80 on each axis; trailing alone
  // keeps it centred vertically at y 40.
  auto framed = [](Alignment alignment) {
    return box("inner", 20, 20)
        .frame({.width = 100, .height = 100, .alignment = alignment})
        .id("outer");
  };
  // The ZStack takes the size of its largest child, 60 by 40, so bottom-trailing puts the small
  // box at x 60 - 20 = 40 and y 40 - 10 = 30.
  auto layered = [](Alignment alignment) {
    return ZStack(alignment, {box("big", 60, 40), box("small", 20, 10)}).id("stack");
  };
  runCases({
      {"leading", column(HorizontalAlignment::leading), {100, 20}, {{"narrow", {0, 10, 40, 10}}}},
      {"centre", column(HorizontalAlignment::center), {100, 20}, {{"narrow", {30, 10, 40, 10}}}},
      {"trailing",
       column(HorizontalAlignment::trailing),
       {100, 20},
       {{"narrow", {60, 10, 40, 10}}}},
      {"top", row(VerticalAlignment::top), {20, 50}, {{"short", {10, 0, 10, 20}}}},
      {"centre", row(VerticalAlignment::center), {20, 50}, {{"short", {10, 15, 10, 20}}}},
      {"bottom", row(VerticalAlignment::bottom), {20, 50}, {{"short", {10, 30, 10, 20}}}},
      {"frame top-leading", framed(Alignment::topLeading), {100, 100}, {{"inner", {0, 0, 20, 20}}}},
      {"frame centre", framed(Alignment::center), {100, 100}, {{"inner", {40, 40, 20, 20}}}},
      {"frame trailing", framed(Alignment::trailing), {100, 100}, {{"inner", {80, 40, 20, 20}}}},
      {"frame bottom-trailing",
       framed(Alignment::bottomTrailing),
       {100, 100},
       {{"inner", {80, 80, 20, 20}}}},
      {"z-stack top-leading",
       layered(Alignment::topLeading),
       {60, 40},
       {{"small", {0, 0, 20, 10}}}},
      {"z-stack bottom-trailing",
       layered(Alignment::bottomTrailing),
       {60, 40},
       {{"small", {40, 30, 20, 10}}}},
  });
}

TEST(UILayout, PaddingOffsetAndBoundedFrames) {
  // Padding of 10 makes 40 into 60. Chosen edges leave 96 by 48 of 100 by 50. Leading padding of
  // -20 offers the child 120 and places it at x -20. An offset view keeps its centred frame at 40,
  // 40 while its content moves by 30, 18 to 70, 58. maxWidth 200 and maxHeight 100 clamp the 300
  // proposal, which is centred at 50, 100, with the 50-point box at its bottom-trailing corner,
  // 200, 150. minWidth 40 widens a 10-wide box but keeps its height 10.
  runCases({
      {"padding on every edge",
       box("inner", 40, 40).padding(10).id("pad"),
       {60, 60},
       {{"pad", {0, 0, 60, 60}}, {"inner", {10, 10, 40, 40}}}},
      {"padding on chosen edges",
       box("inner").padding(EdgeInsets{.top = 2, .leading = 4}).id("pad"),
       {100, 50},
       {{"pad", {0, 0, 100, 50}}, {"inner", {4, 2, 96, 48}}}},
      {"horizontal padding set",
       box("inner").padding(EdgeSet::horizontal, 5),
       {100, 50},
       {{"inner", {5, 0, 90, 50}}}},
      {"negative padding offers more room than the view takes",
       box("inner").padding(Edge::leading, -20).id("pad"),
       {100, 50},
       {{"pad", {0, 0, 100, 50}}, {"inner", {-20, 0, 120, 50}}}},
      {"offset moves the content, not the view",
       box("inner", 20, 20).offset(30, 18).id("off"),
       {100, 100},
       {{"off", {40, 40, 20, 20}}, {"inner", {70, 58, 20, 20}}}},
      {"bounded frame takes the proposal up to its maximum",
       box("inner", 50, 50)
           .frame({.maxWidth = 200, .maxHeight = 100, .alignment = Alignment::bottomTrailing})
           .id("frame"),
       {300, 300},
       {{"frame", {50, 100, 200, 100}}, {"inner", {200, 150, 50, 50}}}},
      {"minimum frame grows small content",
       box("inner", 10, 10).frame({.minWidth = 40}).id("frame"),
       {100, 100},
       {{"frame", {30, 45, 40, 10}}, {"inner", {45, 45, 10, 10}}}},
      {"the trophy: fixed frame, bounded frame, negative padding and offset",
       box("trophy", 108, 108)
           .frame({.maxWidth = 300, .maxHeight = 150, .alignment = Alignment::bottomTrailing})
           .padding(Edge::bottom, 0)
           .padding(Edge::trailing, -18)
           .offset(30, 18)
           .id("outer"),
       {300, 150},
       {{"outer", {9, 0, 282, 150}}, {"trophy", {231, 60, 108, 108}}}},
  });
}

// The reader receives what the stack offers after the fixed child and the spacing, 400 - 100 - 26
// = 274, fills it, and places its content at its top-leading corner rather than centred; the fixed
// box follows at 274 + 26 = 300, centred at y (140 - 20) / 2 = 60.
TEST(UILayout, GeometryReaderGivesItsContentTheOfferedSize) {
  Size seen;
  View view = HStack(26, {GeometryReader([&](const GeometryProxy& proxy) {
                            seen = proxy.size;
                            return box("content", 10, 10);
                          }).id("reader"),
                          box("fixed", 100, 20)});
  LayoutTree tree = layout(view, {400, 140});
  EXPECT_EQ(seen, (Size{274, 140}));
  EXPECT_EQ(tree.find("reader")->frame, (Rect{0, 0, 274, 140}));
  EXPECT_EQ(tree.find("content")->frame, (Rect{0, 0, 10, 10}));
  EXPECT_EQ(tree.find("fixed")->frame, (Rect{300, 60, 100, 20}));
}

TEST(UILayout, TextWrapsWithinTheOfferedWidthAndKeepsToItsLimits) {
  const std::string sentence = "Light the fire today and keep your streak going for one more day";
  auto font = Font::system(20, Font::Weight::bold);
  auto measure = [&](View text, Size canvas) {
    return layout(text.id("t"), canvas).find("t")->frame;
  };

  // The one-line height of a 20-point bold font is the unit for the line counts below, so the
  // checks do not depend on exact font metrics.
  Rect oneLine = measure(Text("Light").font(font), {1000, 1000});
  double lineHeight = oneLine.height;
  EXPECT_GT(lineHeight, 20);
  EXPECT_LT(lineHeight, 30);

  // At 150 wide the sentence needs at least four lines, and the widest line still uses more than
  // 100 of the 150.
  Rect wrapped = measure(Text(sentence).font(font), {150, 1000});
  EXPECT_LE(wrapped.width, 150);
  EXPECT_GT(wrapped.width, 100);
  EXPECT_GE(wrapped.height, 4 * lineHeight - 0.01);

  struct LimitCase {
    const char* name;
    View view;
    Size canvas;
    int lines;
  };
  // A lines value of 0 means the full wrapped height is expected. 2.5 line heights hold only two
  // whole lines, a height of 5 still gets one line, and fixedSize on the vertical axis ignores the
  // offered height.
  const LimitCase cases[] = {
      {"line limit", Text(sentence).font(font).lineLimit(2), {150, 1000}, 2},
      {"offered height keeps the lines that fit",
       Text(sentence).font(font),
       {150, 2.5 * lineHeight},
       2},
      {"at least one line in too small a height", Text(sentence).font(font), {150, 5}, 1},
      {"fixed vertically it takes all the lines it needs",
       Text(sentence).font(font).fixedSize(false, true),
       {150, 2.5 * lineHeight},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rect frame = measure(c.view, c.canvas);
    if (c.lines > 0) {
      // A tolerance of 0.01 allows for rounding when line heights are summed.
      EXPECT_NEAR(frame.height, c.lines * lineHeight, 0.01);
    } else {
      EXPECT_NEAR(frame.height, wrapped.height, 0.01);
    }
    EXPECT_LE(frame.width, 150);
  }

  // The size scales with the font and grows with the weight.
  Rect small = measure(Text("Streak").font(Font::system(10)), {1000, 1000});
  // Doubling the point size should roughly double the width, within 0.05 of the ratio, and a
  // heavier weight at the same size should be wider.
  Rect large = measure(Text("Streak").font(Font::system(20)), {1000, 1000});
  Rect heavy = measure(Text("Streak").font(Font::system(20, Font::Weight::heavy)), {1000, 1000});
  EXPECT_NEAR(large.width / small.width, 2, 0.05);
  EXPECT_GT(heavy.width, large.width);
}

TEST(UILayout, RowsAlignOnTextBaselines) {
  auto column =
      VStack(HorizontalAlignment::leading, 0, {Text("first").id("first"), Text("last").id("last")});
  auto row = [&](VerticalAlignment alignment) {
    return HStack(alignment, 8, {column, Text("side").id("side")});
  };
  // All texts share one font, so equal baselines mean equal tops: the side text lines up with the
  // column's first line, then with its last.
  LayoutTree firstTree = layout(row(VerticalAlignment::firstTextBaseline), {300, 200});
  EXPECT_NEAR(firstTree.find("side")->frame.y, firstTree.find("first")->frame.y, 1e-6);
  LayoutTree lastTree = layout(row(VerticalAlignment::lastTextBaseline), {300, 200});
  EXPECT_NEAR(lastTree.find("side")->frame.y, lastTree.find("last")->frame.y, 1e-6);

  // Mixed sizes on the last baseline: the small text is neither top- nor bottom-aligned.
  LayoutTree mixed =
      layout(HStack(VerticalAlignment::lastTextBaseline, 8,
                    {Text("12").font(Font::system(40, Font::Weight::heavy)).id("big"),
                     Text("days").font(Font::system(20, Font::Weight::bold)).id("small")}),
             {300, 200});
  const Rect big = mixed.find("big")->frame, small = mixed.find("small")->frame;
  // Both margins are 1 point, so a layout that merely top- or bottom-aligned the texts fails one
  // of the two checks.
  EXPECT_GT(small.y, big.y + 1);
  EXPECT_LT(small.maxY(), big.maxY() - 1);
}

class UIImageLayout : public ::testing::Test {
 protected:
  // The temporary home is also the bundle folder; the "~dark" file is a variant of "mark" at a
  // different size, so which one is chosen shows in the laid-out width.
  void SetUp() override {
    folder_ = home_.path();
    fs::create_directories(folder_ / "assets");
    writePNG("wide", 20, 10);
    writePNG("tall", 10, 20);
    writePNG("mark", 10, 10);
    writePNG("mark~dark", 30, 30);
    // 12 by 6 points, drawn for 1 and 2 pixels per point.
    writePNG("sharp@1x", 12, 6);
    writePNG("sharp@2x", 24, 12);
    platform::Bundle::setMain(folder_);
  }
  // home_ is destroyed after TearDown, so the main bundle is reset before the folder it points to
  // goes away.
  void TearDown() override { platform::Bundle::setMain(std::nullopt); }
  // A black PNG of `width` by `height` pixels, drawn by the renderer.
  void writePNG(const std::string& name, int width, int height) {
    // ASSERT in this helper ends only writePNG; SetUp goes on to the next file even if one fails.
    auto image = render(View(Color::black), {double(width), double(height)}, {});
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->writePNG(folder_ / "assets" / (name + ".png")));
  }
  platform::testing::TempHome home_;
  fs::path folder_;
};

TEST_F(UIImageLayout, ImagesSizeByAspectRules) {
  // Each image is offered 100 by 50 by a fixed frame; the id before the frame tags the image
  // itself, the one after tags the frame.
  auto framed = [](View image) {
    return image.id("image").frame({.width = 100, .height = 50}).id("frame");
  };
  // Natural 20 by 10 is centred at 40, 20. The tall 10:20 image fitted to height 50 is 25 wide at
  // x 37.5; filled to width 100 it is 200 tall at y (50 - 200) / 2 = -75. A ratio of 4 fitted to
  // width 100 gives 100 by 25 at y 12.5. An unknown name that is resizable still takes the
  // proposal.
  runCases({
      {"natural size without resizable",
       framed(Image("wide")),
       {100, 50},
       {{"image", {40, 20, 20, 10}}}},
      {"resizable stretches to the proposal",
       framed(Image("tall").resizable()),
       {100, 50},
       {{"image", {0, 0, 100, 50}}}},
      {"fit keeps the ratio inside",
       framed(Image("tall").resizable().scaledToFit()),
       {100, 50},
       {{"image", {37.5, 0, 25, 50}}}},
      {"fit of a matching ratio fills",
       framed(Image("wide").resizable().scaledToFit()),
       {100, 50},
       {{"image", {0, 0, 100, 50}}}},
      {"fill covers and overflows",
       framed(Image("tall").resizable().scaledToFill()),
       {100, 50},
       {{"image", {0, -75, 100, 200}}}},
      {"explicit ratio",
       framed(Image("tall").resizable().aspectRatio(4, ContentMode::fit)),
       {100, 50},
       {{"image", {0, 12.5, 100, 25}}}},
      {"a 2x file counts two pixels per point",
       framed(Image("sharp")),
       {100, 50},
       {{"image", {44, 22, 12, 6}}}},
      {"missing asset still takes the proposal when resizable",
       framed(Image("nothing").resizable()),
       {100, 50},
       {{"image", {0, 0, 100, 50}}}},
  });
  // An unknown name still yields an image node, with a null asset rather than no node.
  LayoutTree tree = layout(Image("nothing").resizable().id("image"), {10, 10});
  ASSERT_NE(tree.find("image")->image(), nullptr);
  EXPECT_EQ(tree.find("image")->image()->asset, nullptr);
}

TEST_F(UIImageLayout, EnvironmentFlowsDownAndInnerSettingsWin) {
  LayoutOptions dark;
  dark.environment.colorScheme = ColorScheme::dark;
  const Color tint{0.1, 0.2, 0.3};

  // The dark variant is taken in the dark scheme unless a subtree sets the light one.
  EXPECT_EQ(layout(Image("mark").id("i"), {100, 100}).find("i")->frame.width, 10);
  // mark is 10 wide and mark~dark is 30, so the width shows which variant the scheme selected, and
  // the inner light setting overrides the dark option passed to layout.
  EXPECT_EQ(layout(Image("mark").id("i"), {100, 100}, dark).find("i")->frame.width, 30);
  EXPECT_EQ(
      layout(Image("mark").id("i").environment(&EnvironmentValues::colorScheme, ColorScheme::light),
             {100, 100}, dark)
          .find("i")
          ->frame.width,
      10);

  // Text colour: the scheme's primary colour unless set; the innermost setting wins.
  EXPECT_EQ(layout(Text("a").id("t"), {100, 100}).find("t")->text()->color, Color::black);
  // Without an explicit colour, text takes black in the light scheme and white in the dark one.
  EXPECT_EQ(layout(Text("a").id("t"), {100, 100}, dark).find("t")->text()->color, Color::white);
  LayoutTree nested =
      layout(VStack({Text("a").id("outer"), Text("b").foregroundColor(tint).id("inner")})
                 .foregroundColor(Color::white)
                 .font(Font::system(12, Font::Weight::medium)),
             {100, 100});
  // Colour and font set on the stack reach its texts; the inner text's own colour wins, while the
  // font still comes from the stack.
  EXPECT_EQ(nested.find("outer")->text()->color, Color::white);
  EXPECT_EQ(nested.find("inner")->text()->color, tint);
  EXPECT_EQ(nested.find("inner")->text()->font, Font::system(12, Font::Weight::medium));

  // Template images take the foreground colour as their tint; others take none.
  LayoutTree images = layout(
      HStack({Image("mark").renderingMode(Image::TemplateRenderingMode::template_).id("template"),
              Image("mark").id("original")})
          .foregroundColor(tint),
      {100, 100});
  // Only the template-mode image carries the tint; the original keeps an empty optional.
  EXPECT_EQ(images.find("template")->image()->templateTint, tint);
  EXPECT_EQ(images.find("original")->image()->templateTint, std::nullopt);

  // A reader sees the environment it is laid out in.
  auto reader = EnvironmentReader([](const EnvironmentValues& env) {
    return env.colorScheme == ColorScheme::dark ? box("dark", 5, 5) : box("light", 5, 5);
  });
  // The closure runs with the environment of the layout call, so the dark options produce the
  // "dark" box and the default produces "light".
  EXPECT_NE(layout(reader, {10, 10}, dark).find("dark"), nullptr);
  EXPECT_NE(layout(reader, {10, 10}).find("light"), nullptr);
}

}  // namespace
