/*
 * ImageAsset holds one image's PNG files at several scales. load reads only the last file's header
 * to fix the size in points. Pixels are decoded lazily, under a mutex, the first time a given file
 * is drawn. draw picks the file suited to the context's scale and stretches it over the target
 * rectangle.
 */
#include "platform/ui/image_asset.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>

namespace platform::ui::detail {
namespace {

// The width and height a PNG file's header gives, without reading its pixels; nothing when the
// file does not start as a PNG.
std::optional<std::array<std::uint32_t, 2>> pngDimensions(const std::filesystem::path& path) {
  // Signature (8 bytes), the IHDR chunk's length and type (8), width and height (4 each).
  static constexpr unsigned char kStart[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                             0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  unsigned char header[24];
  std::ifstream in(path, std::ios::binary);
  // A file shorter than the header gives nothing.
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return std::nullopt;
  if (std::memcmp(header, kStart, sizeof kStart) != 0) return std::nullopt;
  // Reads a big-endian 32-bit value, the byte order of the PNG header fields.
  auto big = [&](int at) {
    return std::uint32_t{header[at]} << 24 | std::uint32_t{header[at + 1]} << 16 |
           std::uint32_t{header[at + 2]} << 8 | std::uint32_t{header[at + 3]};
  };
  const std::uint32_t width = big(16), height = big(20);
  if (width == 0 || height == 0) return std::nullopt;
  return std::array<std::uint32_t, 2>{width, height};
}

// The pixels per point `cr` draws at: the larger of its two axes' scales.
double deviceScale(cairo_t* cr) {
  // Maps the unit vectors along x and y to device space and takes their lengths, so rotation does
  // not change the result. Axis scales of 2 and 3 give 3.
  double xx = 1, xy = 0, yx = 0, yy = 1;
  cairo_user_to_device_distance(cr, &xx, &xy);
  cairo_user_to_device_distance(cr, &yx, &yy);
  return std::max(std::hypot(xx, xy), std::hypot(yx, yy));
}

}  // namespace

std::shared_ptr<const ImageAsset> ImageAsset::load(std::vector<AssetFile> files) {
  if (files.empty()) return nullptr;
  // The last file is taken as the largest scale. Its pixels over its scale give the size, so 120
  // by 60 pixels at scale 3 gives 40 by 20 points.
  const AssetFile& largest = files.back();
  auto dimensions = pngDimensions(largest.path);
  if (!dimensions || largest.scale < 1) return nullptr;
  std::shared_ptr<ImageAsset> asset(new ImageAsset());
  asset->size_ = {static_cast<double>((*dimensions)[0]) / largest.scale,
                  static_cast<double>((*dimensions)[1]) / largest.scale};
  // One cache slot per file, with none read yet; surface() fills them in.
  asset->surfaces_.assign(files.size(), nullptr);
  asset->read_.assign(files.size(), false);
  asset->files_ = std::move(files);
  return asset;
}

ImageAsset::~ImageAsset() {
  for (cairo_surface_t* surface : surfaces_) {
    if (surface) cairo_surface_destroy(surface);
  }
}

cairo_surface_t* ImageAsset::surface(std::size_t index) const {
  std::lock_guard lock(mutex_);
  // read_ records the attempt itself, so a file that fails to decode is tried once and then gives
  // null each time.
  if (!read_[index]) {
    read_[index] = true;
    cairo_surface_t* png = cairo_image_surface_create_from_png(files_[index].path.c_str());
    if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS) {
      surfaces_[index] = png;
    } else {
      cairo_surface_destroy(png);
    }
  }
  return surfaces_[index];
}

void ImageAsset::draw(cairo_t* cr, const Rect& rect) const {
  if (size_.width <= 0 || size_.height <= 0 || rect.width <= 0 || rect.height <= 0) return;
  auto file = assetFileForScale(files_, deviceScale(cr));
  // The chosen file's position is found by equality with the entries of files_.
  const auto index =
      static_cast<std::size_t>(std::find(files_.begin(), files_.end(), *file) - files_.begin());
  cairo_surface_t* png = surface(index);
  if (!png) return;
  const double width = cairo_image_surface_get_width(png);
  const double height = cairo_image_surface_get_height(png);
  // save and restore keep the translation, scale and source local to this drawing.
  cairo_save(cr);
  cairo_translate(cr, rect.x, rect.y);
  // Maps the file's pixel extent onto the rectangle: a 96-pixel-wide file drawn into 32 points is
  // scaled by one third.
  cairo_scale(cr, rect.width / width, rect.height / height);
  cairo_set_source_surface(cr, png, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  // Padding repeats the edge pixels, so filtering at the border does not blend in transparency.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace platform::ui::detail
