// Internal to platform/ui: image assets, PNG files drawn per scale, read with cairo.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/bundle.h"
#include "platform/ui/geometry.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace platform::ui::detail {

// An image asset: its PNG files, one per scale. Its size is known from the start; a file's pixels
// are read when the image is first drawn at the scale that file serves. Safe to draw from any
// thread (the files read are guarded by a lock).
class ImageAsset {
 public:
  // The asset made of `files` (Bundle::assetFiles, smallest scale first); nullptr when there are
  // none or the largest scale's file is not a PNG.
  static std::shared_ptr<const ImageAsset> load(std::vector<AssetFile> files);
  ~ImageAsset();
  ImageAsset(const ImageAsset&) = delete;
  ImageAsset& operator=(const ImageAsset&) = delete;

  // The image's own size in points: the largest scale's file in pixels over its scale.
  Size naturalSize() const { return size_; }
  // Draws the image stretched over `rect`, from the file drawn for the scale `cr` draws at
  // (assetFileForScale); nothing when that file cannot be read.
  void draw(cairo_t* cr, const Rect& rect) const;

 private:
  ImageAsset() = default;
  // The pixels of files_[index], read on first use; nullptr when they cannot be read.
  cairo_surface_t* surface(std::size_t index) const;

  std::vector<AssetFile> files_;
  Size size_;
  mutable std::mutex mutex_;
  mutable std::vector<cairo_surface_t*> surfaces_;  // parallel to files_; guarded by mutex_
  mutable std::vector<bool> read_;                  // guarded by mutex_
};

}  // namespace platform::ui::detail
