// Internal to platform/ui: image assets read with librsvg (SVG) and cairo (PNG).
#pragma once

#include <filesystem>
#include <memory>

#include "platform/ui/geometry.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _RsvgHandle RsvgHandle;

namespace platform::ui::detail {

// An image file read into memory: an SVG document or a PNG surface. Immutable after load(); used
// on the thread that loaded it.
class ImageAsset {
 public:
  // Reads an SVG (by the .svg extension) or PNG file; nullptr when it cannot be read.
  static std::shared_ptr<const ImageAsset> load(const std::filesystem::path& path);
  ~ImageAsset();
  ImageAsset(const ImageAsset&) = delete;
  ImageAsset& operator=(const ImageAsset&) = delete;

  // The image's own size in points.
  Size naturalSize() const { return size_; }
  // Draws the image stretched over `rect`.
  void draw(cairo_t* cr, const Rect& rect) const;

 private:
  ImageAsset() = default;

  RsvgHandle* svg_ = nullptr;
  cairo_surface_t* png_ = nullptr;
  Size size_;
};

}  // namespace platform::ui::detail
