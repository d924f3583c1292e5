// widget-draw-anchor: the anchor of the widget render row. It draws a list of texts, shapes and
// images (made by widget-draw-list from what `grid-widgets render` draws) with cairo and pango
// alone, as a program drawing that widget by hand would, and writes the PNG as the renderer does
// (8-bit RGBA, rows unfiltered, deflated at level 3). The same work as the render, less what the
// platform layer adds: its libraries, the bundle, the database and the timeline, the view tree
// and its layout.
//   usage: widget-draw-anchor LIST --scale N --out FILE.png
#include <cairo.h>
#include <pango/pangocairo.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct RGBA {
  double r = 0, g = 0, b = 0, a = 0;
};

// Reads the four components in r, g, b, a order. A malformed value sets the stream's failbit,
// which the callers then check.
std::istream& operator>>(std::istream& in, RGBA& c) { return in >> c.r >> c.g >> c.b >> c.a; }

// The radius is clamped to half the shorter side so the corner arcs never overlap: w=10, h=4,
// radius 5 gives radius 2, a stadium. A radius of zero or below takes the plain-rectangle path.
// Otherwise the four quarter arcs run clockwise in cairo's y-down space, starting at the top-right
// corner.
void roundedRectangle(cairo_t* cr, double x, double y, double w, double h, double radius) {
  cairo_new_path(cr);
  radius = std::clamp(radius, 0.0, std::min(w, h) / 2);
  if (radius <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  constexpr double q = std::numbers::pi / 2;
  cairo_arc(cr, x + w - radius, y + radius, radius, -q, 0);
  cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, q);
  cairo_arc(cr, x + radius, y + h - radius, radius, q, 2 * q);
  cairo_arc(cr, x + radius, y + radius, radius, 2 * q, 3 * q);
  cairo_close_path(cr);
}

// Undoes the list's escaping. "\n" becomes a newline and "\t" a tab, and any other escaped
// character stands for itself, so "\\\\" gives one backslash. A lone backslash at the very end is
// kept as is.
std::string unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char c = text[++i];
      out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The rest of the line after the fields read from `in`, without the space before it.
std::string rest(std::istringstream& in) {
  std::string text;
  std::getline(in, text);
  // Only the single separating space is dropped, so further leading spaces in the text survive.
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

// Turns one list line at a time into cairo drawing on a context it uses but does not own. It owns
// a Pango context and a cache of PNG surfaces keyed by file path.
class Painter {
 public:
  explicit Painter(cairo_t* cr)
      : cr_(cr), context_(pango_font_map_create_context(pango_cairo_font_map_get_default())) {
    // No hinting, no metric hinting and unrounded glyph positions keep glyphs and advances off the
    // pixel grid, so text follows the scaled point coordinates exactly.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context_, FALSE);
  }
  ~Painter() {
    // Every cached surface is destroyed, including error surfaces from failed loads.
    for (auto& [path, surface] : images_) cairo_surface_destroy(surface);
    g_object_unref(context_);
  }

  // Returns false for an unknown operation, for an empty line (an empty op), or for fields that
  // failed to parse. main stops at the first false. `clip` saves the cairo state and `unclip`
  // restores it, so the two must pair and nest like brackets.
  bool draw(const std::string& line) {
    std::istringstream in(line);
    std::string op;
    in >> op;
    if (op == "clip") {
      double x, y, w, h, radius;
      in >> x >> y >> w >> h >> radius;
      cairo_save(cr_);
      roundedRectangle(cr_, x, y, w, h, radius);
      cairo_clip(cr_);
    } else if (op == "unclip") {
      cairo_restore(cr_);
    } else if (op == "shape") {
      return shape(in);
    } else if (op == "text") {
      return text(in);
    } else if (op == "image") {
      return image(in);
    } else {
      return false;
    }
    return !in.fail();
  }

 private:
  // The line width is read as a string because "-" means fill rather than stroke.
  bool shape(std::istringstream& in) {
    std::string kind, lineWidth, style;
    double x, y, w, h, radius;
    in >> kind >> x >> y >> w >> h >> radius >> lineWidth >> style;
    cairo_new_path(cr_);
    if (kind == "circle") {
      // The circle is inscribed in the frame's centre with diameter min(w, h), and the radius
      // field is ignored. For example, a 40×20 frame at (0, 0) gives centre (20, 10) and radius
      // 10.
      cairo_arc(cr_, x + w / 2, y + h / 2, std::min(w, h) / 2, 0, 2 * std::numbers::pi);
    } else {
      roundedRectangle(cr_, x, y, w, h, radius);
    }
    if (style == "color") {
      RGBA c;
      in >> c;
      cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a);
    } else {
      // The gradient's end points are fractions of the frame. With x=10, w=100, sx=0 and ex=1 the
      // gradient runs from x=10 to x=110.
      double sx, sy, ex, ey;
      std::size_t count;
      in >> sx >> sy >> ex >> ey >> count;
      cairo_pattern_t* pattern =
          cairo_pattern_create_linear(x + sx * w, y + sy * h, x + ex * w, y + ey * h);
      // The loop stops early once a stop fails to parse, and that failure then makes the method
      // return false.
      for (std::size_t i = 0; i < count && in; ++i) {
        double location;
        RGBA c;
        in >> location >> c;
        cairo_pattern_add_color_stop_rgba(pattern, location, c.r, c.g, c.b, c.a);
      }
      // With no stops the pattern gets one fully transparent stop, so the shape paints nothing
      // visible.
      if (count == 0) cairo_pattern_add_color_stop_rgba(pattern, 0, 0, 0, 0, 0);
      cairo_set_source(cr_, pattern);
      // cairo_set_source keeps its own reference, so the pattern can be released here.
      cairo_pattern_destroy(pattern);
    }
    if (lineWidth != "-") {
      cairo_set_line_width(cr_, std::atof(lineWidth.c_str()));
      cairo_stroke(cr_);
    } else {
      cairo_fill(cr_);
    }
    return !in.fail();
  }

  bool text(std::istringstream& in) {
    double x, y, size;
    int weight, alignment;
    RGBA c;
    std::string wrap, lines;
    in >> x >> y >> size >> weight >> c >> alignment >> wrap >> lines;
    if (in.fail()) return false;
    // The string is the rest of the line, unescaped. It is read only after the numeric fields have
    // parsed.
    const std::string string = unescaped(rest(in));
    PangoLayout* layout = pango_layout_new(context_);
    pango_layout_set_text(layout, string.data(), static_cast<int>(string.size()));
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family_static(font, "Inter");
    pango_font_description_set_weight(font, static_cast<PangoWeight>(weight));
    // The absolute size is in user units (points), so main's cairo scale turns it into pixels.
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_alignment(layout, alignment == 1   ? PANGO_ALIGN_CENTER
                                       : alignment == 2 ? PANGO_ALIGN_RIGHT
                                                        : PANGO_ALIGN_LEFT);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    if (wrap != "-") {
      // Converts the wrap width from points to Pango units, rounded and floored at 0. With
      // PANGO_SCALE 1024, 100.5 points becomes 102912.
      pango_layout_set_width(
          layout,
          std::max(0, static_cast<int>(std::lround(std::atof(wrap.c_str()) * PANGO_SCALE))));
    }
    if (lines != "-") {
      if (wrap == "-") {
        PangoRectangle natural;
        pango_layout_get_extents(layout, nullptr, &natural);
        // Without a wrap width, the width is set to the text's natural width plus one unit.
        // Ellipsizing then has a width to work against, and a single line is not broken.
        pango_layout_set_width(layout, natural.width + 1);
      }
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
      // A negative height asks Pango for at most that many lines: "3" gives -3. A count of zero or
      // below, or an unparsable count, becomes one line.
      pango_layout_set_height(layout, -std::max(1, std::atoi(lines.c_str())));
    }
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a);
    // Puts the top-left of the layout's logical rectangle at (x, y). A logical.y of -2048 units
    // (−2 points) moves the origin to y + 2.
    cairo_move_to(cr_, x - static_cast<double>(logical.x) / PANGO_SCALE,
                  y - static_cast<double>(logical.y) / PANGO_SCALE);
    pango_cairo_show_layout(cr_, layout);
    g_object_unref(layout);
    return true;
  }

  bool image(std::istringstream& in) {
    double x, y, w, h;
    int tinted;
    RGBA tint;
    in >> x >> y >> w >> h >> tinted >> tint;
    if (in.fail()) return false;
    const std::string path = rest(in);
    // operator[] inserts a null entry for a new path, and the PNG is then loaded once. A failed
    // load is cached too, so every later line naming that file fails again at the status check.
    cairo_surface_t*& png = images_[path];
    if (!png) png = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
      std::fprintf(stderr, "widget-draw-anchor: cannot read '%s'\n", path.c_str());
      return false;
    }
    if (tinted) {
      // Only the image's coverage, painted in the tint, within the device pixels it touches.
      cairo_save(cr_);
      // The frame's corners go into device space, and the identity matrix lets the clip rectangle
      // be built in whole pixels. Corners at (10.4, 20.6) and (30.2, 40.1) clip to x 10, y 20,
      // width 21, height 21. The matrix is then restored.
      double x0 = x, y0 = y, x1 = x + w, y1 = y + h;
      cairo_user_to_device(cr_, &x0, &y0);
      cairo_user_to_device(cr_, &x1, &y1);
      cairo_matrix_t matrix;
      cairo_get_matrix(cr_, &matrix);
      cairo_identity_matrix(cr_);
      cairo_new_path(cr_);
      const double left = std::floor(std::min(x0, x1)), top = std::floor(std::min(y0, y1));
      cairo_rectangle(cr_, left, top, std::ceil(std::max(x0, x1)) - left,
                      std::ceil(std::max(y0, y1)) - top);
      cairo_clip(cr_);
      cairo_set_matrix(cr_, &matrix);
      // The image is drawn into an intermediate group. The resulting pattern then acts as a mask,
      // so only its alpha decides where the tint lands. cairo_restore drops the clip afterwards.
      cairo_push_group(cr_);
      paintImage(png, x, y, w, h);
      cairo_pattern_t* coverage = cairo_pop_group(cr_);
      cairo_set_source_rgba(cr_, tint.r, tint.g, tint.b, tint.a);
      cairo_mask(cr_, coverage);
      cairo_pattern_destroy(coverage);
      cairo_restore(cr_);
    } else {
      paintImage(png, x, y, w, h);
    }
    return true;
  }

  // Maps the PNG's pixel size onto the frame: a 96×96 PNG in a 32×32 frame scales by 1/3. With
  // EXTEND_PAD the filter samples edge pixels instead of transparency near the border. Filling the
  // image-space rectangle keeps the painting inside the frame.
  void paintImage(cairo_surface_t* png, double x, double y, double w, double h) {
    const double width = cairo_image_surface_get_width(png);
    const double height = cairo_image_surface_get_height(png);
    cairo_save(cr_);
    cairo_translate(cr_, x, y);
    cairo_scale(cr_, w / width, h / height);
    cairo_set_source_surface(cr_, png, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr_, 0, 0, width, height);
    cairo_fill(cr_);
    cairo_restore(cr_);
  }

  // Owned by the caller. `context_` and every surface in `images_` belong to the Painter and are
  // released in its destructor.
  cairo_t* cr_;
  PangoContext* context_;
  std::map<std::string, cairo_surface_t*> images_;
};

// libpng's error callback jumps back to the setjmp in writePNG, and warnings are ignored.
[[noreturn]] void failPNG(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignorePNGWarning(png_structp, png_const_charp) {}

// The surface as an 8-bit RGBA PNG in `file`, colours no longer premultiplied; no object with a
// destructor lives here, as libpng leaves by longjmp on an error.
bool writePNG(cairo_surface_t* surface, std::FILE* file, unsigned char* row) {
  // `row` must hold at least 4 × width bytes. The caller supplies it, so nothing here needs a
  // destructor.
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failPNG, ignorePNGWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const unsigned char* source = data + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      std::uint32_t argb;
      // cairo's ARGB32 stores each pixel as one native-endian 32-bit word with alpha in the top
      // byte. Copying it into a uint32_t makes the shifts extract A, R, G and B on any byte order.
      std::memcpy(&argb, source + 4 * x, sizeof argb);
      const unsigned a = argb >> 24;
      const unsigned channel[3] = {(argb >> 16) & 0xff, (argb >> 8) & 0xff, argb & 0xff};
      for (int i = 0; i < 3; ++i) {
        // Un-premultiplies with rounding: channel 64 at alpha 128 gives (16320 + 64) / 128 = 128.
        // Alpha 0 yields black, and alpha 255 leaves the channel unchanged.
        row[4 * x + i] = static_cast<unsigned char>(a == 255 ? channel[i]
                                                    : a == 0 ? 0
                                                             : (channel[i] * 255 + a / 2) / a);
      }
      row[4 * x + 3] = static_cast<unsigned char>(a);
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string listPath, out;
  double scale = 3;
  // An unknown argument, a flag missing its value, or a second positional argument clears
  // `listPath`, which leads to the usage message.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
      scale = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else if (argv[i][0] != '-' && listPath.empty()) {
      listPath = argv[i];
    } else {
      listPath.clear();
      break;
    }
  }
  // The scale must lie in (0, 4]. A NaN from a bad number fails this comparison as well.
  if (listPath.empty() || out.empty() || !(scale > 0 && scale <= 4)) {
    std::fprintf(stderr, "usage: widget-draw-anchor LIST --scale N --out FILE.png\n");
    return 2;
  }
  std::ifstream list(listPath);
  std::string line;
  double width = 0, height = 0;
  if (!std::getline(list, line) ||
      std::sscanf(line.c_str(), "canvas %lf %lf", &width, &height) != 2) {
    std::fprintf(stderr, "widget-draw-anchor: '%s' is no drawing list\n", listPath.c_str());
    return 1;
  }
  // The 1e-9 keeps rounding error from adding a pixel. 364.66666666666669 points at scale 3 can
  // compute to 1094.0000000000002, which would otherwise ceil to 1095.
  cairo_surface_t* surface = cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, static_cast<int>(std::ceil(width * scale - 1e-9)),
      static_cast<int>(std::ceil(height * scale - 1e-9)));
  cairo_t* cr = cairo_create(surface);
  // From here on, list coordinates in points land on pixels.
  cairo_scale(cr, scale, scale);
  bool drawn = true;
  {
    // The block destroys the Painter, with its Pango context and surfaces, before cr is destroyed.
    Painter painter(cr);
    while (drawn && std::getline(list, line)) drawn = painter.draw(line);
  }
  cairo_destroy(cr);
  // Pending drawing must reach the surface before writePNG reads its data directly.
  cairo_surface_flush(surface);
  std::vector<unsigned char> row(static_cast<std::size_t>(cairo_image_surface_get_width(surface)) *
                                 4);
  // The output file is only opened when every line drew, so a failed drawing creates no file.
  std::FILE* file = drawn ? std::fopen(out.c_str(), "wb") : nullptr;
  const bool written = file && writePNG(surface, file, row.data());
  // A failing fclose, such as a deferred write error, also makes the run fail.
  if (file && std::fclose(file) != 0) drawn = false;
  cairo_surface_destroy(surface);
  if (!drawn || !written) {
    std::fprintf(stderr, "widget-draw-anchor: cannot draw '%s' into '%s'\n", listPath.c_str(),
                 out.c_str());
    return 1;
  }
  return 0;
}
