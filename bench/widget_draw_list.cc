// widget-draw-list: what `grid-widgets render KIND` draws, as a list of drawing operations in
// points (the widget laid out as the home screen lays it out, for the current timeline entry),
// so widget-draw-anchor can draw the same texts, shapes and images with cairo and pango alone.
// Run it with the same PLATFORM_HOME, PLATFORM_NOW, TZ and PLATFORM_BUNDLE as grid-widgets.
//   usage: widget-draw-list KIND --scale N --out FILE
// One operation a line, in drawing order; the last field of a text or image line runs to the end
// of the line (texts with "\\", "\n" and "\t" escaped):
//   canvas W H
//   clip X Y W H RADIUS            ... unclip   (drawing in between is cut to that rounded frame)
//   shape rect|circle X Y W H RADIUS LINE-WIDTH|- color R G B A
//   shape rect|circle X Y W H RADIUS LINE-WIDTH|- gradient SX SY EX EY N (LOCATION R G B A){N}
//   text X Y SIZE PANGO-WEIGHT R G B A ALIGNMENT(0 leading, 1 centre, 2 trailing) WRAP|- LINES|-
//        STRING
//   image X Y W H TINTED(0|1) R G B A FILE
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>

#include "platform/foundation/bundle.h"
#include "platform/widgetkit/widget_host.h"
#include "sudoku_widget_bundle.h"

namespace {

namespace ui = platform::ui;

// Pango's weight numbers, as the renderer maps the font weights.
int pangoWeight(ui::Font::Weight weight) {
  switch (weight) {
    case ui::Font::Weight::ultraLight:
      return 200;
    case ui::Font::Weight::thin:
      return 100;
    case ui::Font::Weight::light:
      return 300;
    case ui::Font::Weight::regular:
      return 400;
    case ui::Font::Weight::medium:
      return 500;
    case ui::Font::Weight::semibold:
      return 600;
    case ui::Font::Weight::bold:
      return 700;
    case ui::Font::Weight::heavy:
      return 800;
    case ui::Font::Weight::black:
      return 900;
  }
  return 400;
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string rect(const ui::Rect& frame) {
  return number(frame.x) + " " + number(frame.y) + " " + number(frame.width) + " " +
         number(frame.height);
}

std::string color(const ui::Color& c) {
  return number(c.red) + " " + number(c.green) + " " + number(c.blue) + " " + number(c.alpha);
}

std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out;
}

bool finite(const ui::Rect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
         std::isfinite(r.height);
}

// Writes `node` and its children as the renderer draws them, in the same order.
class Lister {
 public:
  Lister(std::ostream& out, double scale) : out_(out), scale_(scale) {}

  bool list(const ui::LayoutNode& node) {
    const bool clips = node.clipCornerRadius && finite(node.frame);
    if (clips) out_ << "clip " << rect(node.frame) << " " << number(*node.clipCornerRadius) << "\n";
    if (finite(node.frame) && !listDrawing(node)) return false;
    for (const auto& child : node.children) {
      if (!list(child)) return false;
    }
    if (clips) out_ << "unclip\n";
    return true;
  }

 private:
  bool listDrawing(const ui::LayoutNode& node) {
    if (const ui::ShapeDrawing* shape = node.shape()) {
      if (node.frame.width <= 0 || node.frame.height <= 0) return true;
      out_ << "shape " << (shape->shape == ui::ShapeDrawing::Shape::circle ? "circle" : "rect")
           << " " << rect(node.frame) << " " << number(shape->cornerRadius) << " "
           << (shape->lineWidth ? number(*shape->lineWidth) : "-") << " ";
      if (const auto* c = std::get_if<ui::Color>(&shape->style)) {
        out_ << "color " << color(*c) << "\n";
      } else {
        const auto& g = std::get<ui::LinearGradient>(shape->style);
        out_ << "gradient " << number(g.startPoint.x) << " " << number(g.startPoint.y) << " "
             << number(g.endPoint.x) << " " << number(g.endPoint.y) << " "
             << g.gradient.stops.size();
        for (const auto& stop : g.gradient.stops) {
          out_ << " " << number(stop.location) << " " << color(stop.color);
        }
        out_ << "\n";
      }
    } else if (const ui::TextDrawing* text = node.text()) {
      out_ << "text " << number(node.frame.x) << " " << number(node.frame.y) << " "
           << number(text->font.size) << " " << pangoWeight(text->font.weight) << " "
           << color(text->color) << " " << static_cast<int>(text->alignment) << " "
           << (text->wrapWidth ? number(*text->wrapWidth) : "-") << " "
           << (text->maxLines ? std::to_string(*text->maxLines) : "-") << " "
           << escaped(text->string) << "\n";
    } else if (const ui::ImageDrawing* image = node.image()) {
      if (!image->asset || node.frame.width <= 0 || node.frame.height <= 0) return true;
      const auto file = platform::Bundle::main().assetPath(image->name, scale_);
      if (!file) {
        std::fprintf(stderr, "widget-draw-list: no file for the image '%s'\n", image->name.c_str());
        return false;
      }
      out_ << "image " << rect(node.frame) << " " << (image->templateTint ? 1 : 0) << " "
           << color(image->templateTint.value_or(ui::Color::black)) << " " << file->path.string()
           << "\n";
    }
    return true;
  }

  std::ostream& out_;
  double scale_;
};

int run(int argc, char** argv) {
  std::string kind, out;
  double scale = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
      scale = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else if (argv[i][0] != '-' && kind.empty()) {
      kind = argv[i];
    } else {
      std::fprintf(stderr, "usage: widget-draw-list KIND --scale N --out FILE\n");
      return 2;
    }
  }
  if (kind.empty() || out.empty() || !(scale > 0 && scale <= 4)) {
    std::fprintf(stderr,
                 "usage: widget-draw-list KIND --scale N --out FILE (N above 0, at most 4)\n");
    return 2;
  }
  const auto widgets = widgets::SudokuWidgetBundle().body();
  const platform::WidgetConfiguration* widget = nullptr;
  for (const auto& candidate : widgets) {
    if (candidate.kind() == kind) widget = &candidate;
  }
  if (!widget) {
    std::fprintf(stderr, "widget-draw-list: no widget of kind '%s'\n", kind.c_str());
    return 2;
  }
  const ui::Size size = platform::WidgetHost::mediumSize;
  const platform::TimelineProviderContext context{.family = platform::WidgetFamily::systemMedium,
                                                  .isPreview = false,
                                                  .displayWidth = size.width,
                                                  .displayHeight = size.height};
  const auto timeline = widget->timeline(context);
  if (!timeline || timeline->entries.empty()) {
    std::fprintf(stderr, "widget-draw-list: %s gave no timeline entry\n", kind.c_str());
    return 1;
  }
  const ui::LayoutTree tree =
      platform::WidgetHost::layout(timeline->entries.front().content(), size);
  std::ofstream file(out);
  file << "canvas " << number(tree.size.width) << " " << number(tree.size.height) << "\n";
  if (!Lister(file, scale).list(tree.root)) return 1;
  file.close();
  if (!file) {
    std::fprintf(stderr, "widget-draw-list: cannot write '%s'\n", out.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "widget-draw-list: %s\n", e.what());
    return 1;
  }
}
