// Draws a laid-out view tree into an image (cairo, pango) and writes it as PNG.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/ui/color.h"
#include "platform/ui/layout.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform::ui {

struct RenderOptions {
  // Pixels per point.
  double scale = 1;
  // Painted under everything; none leaves the image transparent.
  std::optional<Color> background = std::nullopt;
};

// One pixel, 8 bits per component, not premultiplied.
struct Pixel {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
  bool operator==(const Pixel&) const = default;
};

// A rendered image (owns its cairo surface). Move-only; use it on one thread at a time.
class RenderedImage {
 public:
  RenderedImage(RenderedImage&& other) noexcept;
  RenderedImage& operator=(RenderedImage&& other) noexcept;
  RenderedImage(const RenderedImage&) = delete;
  RenderedImage& operator=(const RenderedImage&) = delete;
  ~RenderedImage();

  int width() const;
  int height() const;
  // The pixel at column `x`, row `y`; transparent black outside the image.
  Pixel pixel(int x, int y) const;
  // Writes the image as PNG to `path`; false, leaving no file, when it cannot be written whole.
  bool writePNG(const std::filesystem::path& path) const;
  // The image as PNG bytes. Throws std::bad_alloc when they do not fit in memory.
  std::string pngData() const;

 private:
  friend std::optional<RenderedImage> render(const LayoutTree& tree, const RenderOptions& options);
  explicit RenderedImage(cairo_surface_t* surface);  // takes ownership

  cairo_surface_t* surface_;
};

// Draws `tree` into an image of ceil(size × scale) pixels. Gives nothing when the size is empty
// or too large for an image. Runs on the caller's thread (the one that made the tree).
std::optional<RenderedImage> render(const LayoutTree& tree, const RenderOptions& options = {});

// Lays `view` out in `size` and draws it: layout() then render().
std::optional<RenderedImage> render(const View& view, Size size, const LayoutOptions& layoutOptions,
                                    const RenderOptions& options = {});

}  // namespace platform::ui
