/*
 * Turns a LayoutTree into pixels and pixels into PNG. render() sizes an ARGB32 cairo surface from
 * the canvas size and the scale, and scales the context so drawing happens in points. It then
 * paints the optional background and lets a Painter walk the tree depth first, drawing each node's
 * shape, text or image beneath its children and clipping where a node asks. RenderedImage owns the
 * resulting surface; its pixel reader and both PNG writers undo cairo's premultiplied alpha.
 * encodePNG drives libpng through callbacks that send bytes to a string or a FILE, and uses
 * setjmp/longjmp to turn libpng errors into a false return.
 */
#include "platform/ui/renderer.h"

#include <cairo.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/image_asset.h"
#include "platform/ui/text_engine.h"

namespace platform::ui {
namespace {

// A node whose frame holds NaN or infinity is neither drawn nor used as a clip, but its children
// are still visited.
bool finite(const Rect& rect) {
  return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) &&
         std::isfinite(rect.height);
}

// A colour is set directly. A gradient's start and end points are unit coordinates inside `rect`:
// for example, startPoint (0, 0.5) on a rect at x 10 with width 100 maps to x 10, at the rect's
// vertical middle.
void setSource(cairo_t* cr, const ShapeStyle& style, const Rect& rect) {
  if (const Color* color = std::get_if<Color>(&style)) {
    cairo_set_source_rgba(cr, color->red, color->green, color->blue, color->alpha);
    return;
  }
  const auto& gradient = std::get<LinearGradient>(style);
  cairo_pattern_t* pattern = cairo_pattern_create_linear(
      rect.x + gradient.startPoint.x * rect.width, rect.y + gradient.startPoint.y * rect.height,
      rect.x + gradient.endPoint.x * rect.width, rect.y + gradient.endPoint.y * rect.height);
  for (const auto& stop : gradient.gradient.stops) {
    cairo_pattern_add_color_stop_rgba(pattern, stop.location, stop.color.red, stop.color.green,
                                      stop.color.blue, stop.color.alpha);
  }
  // A gradient with no stops gets a single fully transparent stop.
  if (gradient.gradient.stops.empty()) cairo_pattern_add_color_stop_rgba(pattern, 0, 0, 0, 0, 0);
  cairo_set_source(cr, pattern);
  // cairo_set_source takes its own reference to the pattern, so this one can be released here.
  cairo_pattern_destroy(pattern);
}

class Painter {
 public:
  explicit Painter(cairo_t* cr) : cr_(cr) {}

  // The save/restore pair brackets the whole subtree, so a node's clip also cuts its children and
  // is lifted after them. The node's own drawing comes before its children, so it lies beneath
  // them.
  void draw(const LayoutNode& node) {
    const bool clips = node.clipCornerRadius && finite(node.frame);
    if (clips) {
      cairo_save(cr_);
      roundedRectangle(node.frame, *node.clipCornerRadius);
      cairo_clip(cr_);
    }
    if (finite(node.frame))
      std::visit([&](const auto& drawing) { paint(drawing, node.frame); }, node.drawing);
    for (const auto& child : node.children) draw(child);
    if (clips) cairo_restore(cr_);
  }

 private:
  // A rectangle path whose corners are arcs of `radius` (at most half the shorter side).
  void roundedRectangle(const Rect& frame, double radius) {
    cairo_new_path(cr_);
    // For example, radius 30 on a 40×100 frame becomes 20, which gives fully round ends. A
    // negative radius becomes 0, which gives a plain rectangle.
    radius = std::clamp(radius, 0.0, std::min(frame.width, frame.height) / 2);
    if (radius <= 0) {
      cairo_rectangle(cr_, frame.x, frame.y, frame.width, frame.height);
      return;
    }
    constexpr double kQuarter = std::numbers::pi / 2;
    // Draws quarter arcs from the top-right corner clockwise in cairo's y-down space. cairo_arc
    // joins each arc to the one before with a straight edge, and close_path adds the last edge.
    cairo_arc(cr_, frame.maxX() - radius, frame.minY() + radius, radius, -kQuarter, 0);
    cairo_arc(cr_, frame.maxX() - radius, frame.maxY() - radius, radius, 0, kQuarter);
    cairo_arc(cr_, frame.minX() + radius, frame.maxY() - radius, radius, kQuarter, 2 * kQuarter);
    cairo_arc(cr_, frame.minX() + radius, frame.minY() + radius, radius, 2 * kQuarter,
              3 * kQuarter);
    cairo_close_path(cr_);
  }

  // Clips to the whole device pixels `frame` covers (no edge is shaded by the clip itself).
  void clipToPixelsOf(const Rect& frame) {
    // The frame's corners are moved into device space and the rectangle is rounded outward to
    // whole pixels there. For example, at scale 2 a frame from x 0.3 to 10.2 covers device x 0.6
    // to 20.4 and is clipped to pixels 0 to 21. min and max allow for transforms that flip an
    // axis. The identity matrix lets the rectangle be given in device units; the clip keeps its
    // device extent after the user matrix is restored.
    double x0 = frame.minX(), y0 = frame.minY(), x1 = frame.maxX(), y1 = frame.maxY();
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
  }

  void paint(const std::monostate&, const Rect&) {}

  void paint(const ShapeDrawing& shape, const Rect& frame) {
    // An empty or negative frame draws nothing.
    if (frame.width <= 0 || frame.height <= 0) return;
    cairo_new_path(cr_);
    if (shape.shape == ShapeDrawing::Shape::circle) {
      // The circle is centred in the frame, and its radius is half the shorter side.
      cairo_arc(cr_, frame.midX(), frame.midY(), std::min(frame.width, frame.height) / 2, 0,
                2 * std::numbers::pi);
    } else {
      roundedRectangle(frame, shape.cornerRadius);
    }
    setSource(cr_, shape.style, frame);
    // The stroke is centred on the path, so half the line width falls outside the frame.
    if (shape.lineWidth) {
      cairo_set_line_width(cr_, *shape.lineWidth);
      cairo_stroke(cr_);
    } else {
      cairo_fill(cr_);
    }
  }

  void paint(const TextDrawing& text, const Rect& frame) {
    cairo_set_source_rgba(cr_, text.color.red, text.color.green, text.color.blue, text.color.alpha);
    detail::TextParams params{text.string, text.font, text.alignment, text.wrapWidth,
                              text.maxLines};
    // The text is drawn from the frame's top-left corner, with the same wrap width and line cap as
    // the layout, so the lines break where they were measured.
    text_.draw(cr_, params, frame.origin());
  }

  void paint(const ImageDrawing& image, const Rect& frame) {
    if (!image.asset) return;
    if (!image.templateTint) {
      image.asset->draw(cr_, frame);
      return;
    }
    // A template image keeps only its coverage, painted in the tint. The group is cut to the
    // device pixels the frame touches, so it takes no more memory than the image.
    cairo_save(cr_);
    // The clip has to be set before push_group, because cairo sizes the group to the current clip.
    clipToPixelsOf(frame);
    cairo_push_group(cr_);
    image.asset->draw(cr_, frame);
    cairo_pattern_t* coverage = cairo_pop_group(cr_);
    const Color& tint = *image.templateTint;
    cairo_set_source_rgba(cr_, tint.red, tint.green, tint.blue, tint.alpha);
    // Paints the tint wherever the group has alpha, so the image's own colours are dropped and
    // only its coverage remains.
    cairo_mask(cr_, coverage);
    cairo_pattern_destroy(coverage);
    cairo_restore(cr_);
  }

  cairo_t* cr_;
  detail::TextEngine text_;
};

// Where encodePNG puts its bytes: appended to `text`, else written to `file`; `error` holds what
// stopped an append (out of memory), thrown again once libpng has returned.
struct PNGOutput {
  std::string* text = nullptr;
  std::FILE* file = nullptr;
  std::exception_ptr error = nullptr;
};

// The write callback for libpng. It writes to the string when one is set, otherwise to the file. A
// short fwrite counts as a failure. png_error leaves through failPNG's longjmp, so this function
// does not return after a failure.
void writePNGBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<PNGOutput*>(png_get_io_ptr(png));
  bool written = true;
  if (out->text) {
    // No exception may pass back through libpng's C code.
    try {
      out->text->append(reinterpret_cast<const char*>(data), length);
    } catch (...) {
      out->error = std::current_exception();
      written = false;
    }
  } else {
    written = std::fwrite(data, 1, length, out->file) == length;
  }
  if (!written) png_error(png, "cannot write the PNG bytes");
}

// Nothing is buffered here; writePNG's fclose pushes out the file's buffered bytes.
void flushPNGBytes(png_structp) {}

// libpng's error and warning calls: the library prints nothing; an error ends encodePNG.
[[noreturn]] void failPNG(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignorePNGWarning(png_structp, png_const_charp) {}

// Encodes the ARGB32 `surface` as an 8-bit RGBA PNG into `out`, one row at a time through `row`
// (4 bytes a pixel), with colours no longer premultiplied. Rows are left unfiltered and deflated
// at level 3: for drawn art (flat colours, edges and soft gradients) that is about four times
// faster than trying every filter at the default level, for files about a fifth larger. Holds
// no object with a destructor, as libpng leaves it by longjmp on an error.
bool encodePNG(cairo_surface_t* surface, PNGOutput& out, unsigned char* row) {
  // failPNG longjmps back to the setjmp below on any libpng error. That branch then frees the
  // write and info structs and returns false.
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
  png_set_write_fn(png, &out, writePNGBytes, flushPNGBytes);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    // Rows are reached by cairo's stride, which can be larger than width × 4.
    const unsigned char* source = data + static_cast<std::ptrdiff_t>(y) * stride;
    unsigned char* target = row;
    for (int x = 0; x < width; ++x, source += 4, target += 4) {
      std::uint32_t argb;
      // memcpy reads the native-endian ARGB word with no alignment or aliasing assumptions.
      std::memcpy(&argb, source, sizeof argb);
      const unsigned alpha = argb >> 24;
      const unsigned red = (argb >> 16) & 0xff, green = (argb >> 8) & 0xff, blue = argb & 0xff;
      if (alpha == 255) {
        target[0] = static_cast<unsigned char>(red);
        target[1] = static_cast<unsigned char>(green);
        target[2] = static_cast<unsigned char>(blue);
      } else if (alpha == 0) {
        // A fully transparent pixel carries no colour, so it is stored as transparent black.
        target[0] = target[1] = target[2] = 0;
      } else {
        // Unpremultiplies with rounding. For example, red 64 at alpha 128 gives (64×255 + 64) /
        // 128 = 128.
        target[0] = static_cast<unsigned char>((red * 255 + alpha / 2) / alpha);
        target[1] = static_cast<unsigned char>((green * 255 + alpha / 2) / alpha);
        target[2] = static_cast<unsigned char>((blue * 255 + alpha / 2) / alpha);
      }
      target[3] = static_cast<unsigned char>(alpha);
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// encodePNG with a row buffer for `surface`; false when there is no image or encoding fails.
bool encodePNG(cairo_surface_t* surface, PNGOutput& out) {
  // Only ARGB32 image surfaces are encoded. A null surface, as left in a moved-from image, fails
  // here.
  if (!surface || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) return false;
  // Flushing makes pending cairo drawing reach the data read during encoding.
  cairo_surface_flush(surface);
  std::vector<unsigned char> row(static_cast<std::size_t>(cairo_image_surface_get_width(surface)) *
                                 4);
  return encodePNG(surface, out, row.data());
}

}  // namespace

RenderedImage::RenderedImage(cairo_surface_t* surface) : surface_(surface) {}

// The moved-from image keeps a null surface; it then reports a size of 0 and fails to encode.
RenderedImage::RenderedImage(RenderedImage&& other) noexcept
    : surface_(std::exchange(other.surface_, nullptr)) {}

// Self-assignment is skipped, so the surface is not destroyed while it is still being handed over.
RenderedImage& RenderedImage::operator=(RenderedImage&& other) noexcept {
  if (this != &other) {
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = std::exchange(other.surface_, nullptr);
  }
  return *this;
}

RenderedImage::~RenderedImage() {
  if (surface_) cairo_surface_destroy(surface_);
}

int RenderedImage::width() const { return surface_ ? cairo_image_surface_get_width(surface_) : 0; }

int RenderedImage::height() const {
  return surface_ ? cairo_image_surface_get_height(surface_) : 0;
}

// Reads the premultiplied ARGB word and unpremultiplies it with the same rounding as encodePNG. A
// pixel with zero alpha comes back as all zeros.
Pixel RenderedImage::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width() || y >= height()) return {};
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  int stride = cairo_image_surface_get_stride(surface_);
  std::uint32_t argb;
  std::memcpy(&argb, data + static_cast<std::ptrdiff_t>(y) * stride + x * 4, sizeof argb);
  unsigned alpha = argb >> 24;
  if (alpha == 0) return {};
  auto unpremultiply = [alpha](unsigned value) {
    return static_cast<std::uint8_t>((value * 255 + alpha / 2) / alpha);
  };
  return {unpremultiply((argb >> 16) & 0xff), unpremultiply((argb >> 8) & 0xff),
          unpremultiply(argb & 0xff), static_cast<std::uint8_t>(alpha)};
}

// fclose is checked as well, because buffered bytes are written when the file is closed. If either
// step fails, the partial file is removed.
bool RenderedImage::writePNG(const std::filesystem::path& path) const {
  if (!surface_) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  PNGOutput out{.file = file};
  const bool encoded = encodePNG(surface_, out);
  const bool closed = std::fclose(file) == 0;
  if (encoded && closed) return true;
  std::remove(path.c_str());  // no half-written image is left behind
  return false;
}

// When an append ran out of memory, that original exception is rethrown. Any other failure,
// including a null surface, gives an empty string.
std::string RenderedImage::pngData() const {
  std::string data;
  PNGOutput out{.text = &data};
  if (!encodePNG(surface_, out)) {
    if (out.error) std::rethrow_exception(out.error);
    data.clear();
  }
  return data;
}

std::optional<RenderedImage> render(const LayoutTree& tree, const RenderOptions& options) {
  // Rounds up to whole pixels. Subtracting 1e-9 first means a product just above a whole number
  // through floating error adds no pixel: 100.00000000000001 gives 100, while 100.5 gives 101.
  double width = std::ceil(tree.size.width * options.scale - 1e-9);
  double height = std::ceil(tree.size.height * options.scale - 1e-9);
  constexpr double kLargest = 32767;  // cairo's image surface limit
  // The test is written negated so that NaN sizes, which fail every comparison, are rejected as
  // well.
  if (!(width >= 1 && height >= 1 && width <= kLargest && height <= kLargest)) return std::nullopt;
  cairo_surface_t* surface = cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
  // Surface creation can fail, for example when memory runs out; the failed surface is still
  // destroyed.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  // The surface is wrapped at once, so the image owns it from here on.
  RenderedImage image(surface);
  cairo_t* cr = cairo_create(surface);
  // Everything after this is drawn in points, and cairo maps it to pixels.
  cairo_scale(cr, options.scale, options.scale);
  if (options.background) {
    const Color& color = *options.background;
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    cairo_paint(cr);
  }
  Painter(cr).draw(tree.root);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  return image;
}

std::optional<RenderedImage> render(const View& view, Size size, const LayoutOptions& layoutOptions,
                                    const RenderOptions& options) {
  // The tree is a temporary, so its image assets are released once drawing ends.
  return render(layout(view, size, layoutOptions), options);
}

}  // namespace platform::ui
