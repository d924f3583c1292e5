#include "platform/ui/image_asset.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace platform::ui::detail {

std::shared_ptr<const ImageAsset> ImageAsset::load(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::shared_ptr<ImageAsset> asset(new ImageAsset());

  if (extension == ".svg") {
    GError* error = nullptr;
    asset->svg_ = rsvg_handle_new_from_file(path.c_str(), &error);
    if (!asset->svg_) {
      g_clear_error(&error);
      return nullptr;
    }
    double width = 0, height = 0;
    if (rsvg_handle_get_intrinsic_size_in_pixels(asset->svg_, &width, &height) && width > 0 &&
        height > 0) {
      asset->size_ = {width, height};
    } else {
      gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
      RsvgLength lengthW, lengthH;
      RsvgRectangle viewBox;
      rsvg_handle_get_intrinsic_dimensions(asset->svg_, &hasWidth, &lengthW, &hasHeight, &lengthH,
                                           &hasViewBox, &viewBox);
      if (hasViewBox) asset->size_ = {viewBox.width, viewBox.height};
    }
    return asset;
  }

  asset->png_ = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(asset->png_) != CAIRO_STATUS_SUCCESS) return nullptr;
  asset->size_ = {static_cast<double>(cairo_image_surface_get_width(asset->png_)),
                  static_cast<double>(cairo_image_surface_get_height(asset->png_))};
  return asset;
}

ImageAsset::~ImageAsset() {
  if (svg_) g_object_unref(svg_);
  if (png_) cairo_surface_destroy(png_);
}

void ImageAsset::draw(cairo_t* cr, const Rect& rect) const {
  if (size_.width <= 0 || size_.height <= 0 || rect.width <= 0 || rect.height <= 0) return;
  cairo_save(cr);
  cairo_translate(cr, rect.x, rect.y);
  cairo_scale(cr, rect.width / size_.width, rect.height / size_.height);
  if (svg_) {
    RsvgRectangle viewport{0, 0, size_.width, size_.height};
    rsvg_handle_render_document(svg_, cr, &viewport, nullptr);
  } else {
    cairo_set_source_surface(cr, png_, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, size_.width, size_.height);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

}  // namespace platform::ui::detail
