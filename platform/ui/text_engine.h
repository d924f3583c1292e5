// Internal to platform/ui: text measuring and drawing with pango.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/font.h"
#include "platform/ui/geometry.h"

typedef struct _cairo cairo_t;
typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;

namespace platform::ui::detail {

// How a text is to be laid out.
struct TextParams {
  std::string string;
  Font font;
  TextAlignment alignment = TextAlignment::leading;
  // Width to wrap at; none keeps each paragraph on one line.
  std::optional<double> wrapWidth;
  // Most lines to show in all, the last ending in "…" when text is cut.
  std::optional<int> maxLines;
};

struct TextMetrics {
  Size size;
  double firstBaseline = 0, lastBaseline = 0;
  int lineCount = 0;
  // Bottom of each line from the top, in order.
  std::vector<double> lineBottoms;
  // Characters no installed font has a glyph for (drawn as boxes).
  int unknownGlyphs = 0;
};

// Lays text out with pango in Inter (characters Inter lacks fall back through fontconfig, Chinese
// to WenQuanYi), in points, without hinting, so the same text measures the
// same at every render scale. Used on one thread.
class TextEngine {
 public:
  TextEngine();
  ~TextEngine();
  TextEngine(const TextEngine&) = delete;
  TextEngine& operator=(const TextEngine&) = delete;

  TextMetrics measure(const TextParams& params);
  // Draws the text with its layout box's top-left corner at `origin`, in the current source.
  void draw(cairo_t* cr, const TextParams& params, Point origin);

 private:
  struct LayoutDeleter {
    void operator()(PangoLayout* layout) const;
  };
  std::unique_ptr<PangoLayout, LayoutDeleter> makeLayout(const TextParams& params);

  PangoContext* context_;
};

}  // namespace platform::ui::detail
