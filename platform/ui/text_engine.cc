#include "platform/ui/text_engine.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "platform/ui/text.h"

namespace platform::ui::detail {
namespace {

PangoWeight pangoWeight(Font::Weight weight) {
  switch (weight) {
    case Font::Weight::ultraLight:
      return PANGO_WEIGHT_ULTRALIGHT;
    case Font::Weight::thin:
      return PANGO_WEIGHT_THIN;
    case Font::Weight::light:
      return PANGO_WEIGHT_LIGHT;
    case Font::Weight::regular:
      return PANGO_WEIGHT_NORMAL;
    case Font::Weight::medium:
      return PANGO_WEIGHT_MEDIUM;
    case Font::Weight::semibold:
      return PANGO_WEIGHT_SEMIBOLD;
    case Font::Weight::bold:
      return PANGO_WEIGHT_BOLD;
    case Font::Weight::heavy:
      return PANGO_WEIGHT_ULTRABOLD;
    case Font::Weight::black:
      return PANGO_WEIGHT_HEAVY;
  }
  return PANGO_WEIGHT_NORMAL;
}

PangoAlignment pangoAlignment(TextAlignment alignment) {
  switch (alignment) {
    case TextAlignment::leading:
      return PANGO_ALIGN_LEFT;
    case TextAlignment::center:
      return PANGO_ALIGN_CENTER;
    case TextAlignment::trailing:
      return PANGO_ALIGN_RIGHT;
  }
  return PANGO_ALIGN_LEFT;
}

int toPango(double points) { return static_cast<int>(std::lround(points * PANGO_SCALE)); }
double fromPango(int units) { return static_cast<double>(units) / PANGO_SCALE; }

}  // namespace

TextEngine::TextEngine()
    : context_(pango_font_map_create_context(pango_cairo_font_map_get_default())) {
  // Unhinted outlines and unrounded positions: a text measures the same in points at any scale,
  // so layout does not depend on the render scale.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context_, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context_, FALSE);
}

TextEngine::~TextEngine() { g_object_unref(context_); }

void TextEngine::LayoutDeleter::operator()(PangoLayout* layout) const { g_object_unref(layout); }

std::unique_ptr<PangoLayout, TextEngine::LayoutDeleter> TextEngine::makeLayout(
    const TextParams& params) {
  std::unique_ptr<PangoLayout, LayoutDeleter> layout(pango_layout_new(context_));
  // Only the paragraphs that can show are laid out, a line each at least: pango's time grows with
  // the square of the paragraphs it is given.
  const int maxLines = params.maxLines ? std::max(1, *params.maxLines) : 0;
  std::string_view text = params.string;
  if (maxLines > 0) text = text.substr(0, leadingParagraphsLength(text, maxLines));
  pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));

  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family_static(font, "Inter");
  pango_font_description_set_weight(font, pangoWeight(params.font.weight));
  pango_font_description_set_absolute_size(font, params.font.size * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), font);
  pango_font_description_free(font);

  pango_layout_set_alignment(layout.get(), pangoAlignment(params.alignment));
  pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
  if (params.wrapWidth)
    pango_layout_set_width(layout.get(), std::max(0, toPango(*params.wrapWidth)));
  if (maxLines == 0) return layout;

  // Pango caps lines only in a layout with a width; unwrapped text gets its own natural width.
  if (!params.wrapWidth) {
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    pango_layout_set_width(layout.get(), logical.width + 1);
  }
  const bool cut = text.size() < params.string.size();
  const int lines = pango_layout_get_line_count(layout.get());
  if (lines <= maxLines && !cut) return layout;
  if (!cut && leadingParagraphsLength(text, 1) == text.size()) {
    // One paragraph: pango's own cap on its lines.
    pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
    pango_layout_set_height(layout.get(), -maxLines);
    return layout;
  }

  // Pango caps the lines of each paragraph, the cap here is on the whole text: the lines before
  // the last shown one become paragraphs of their own, and the last holds the rest of its
  // paragraph, ending in "…" when more text follows. Capped at one line each, every paragraph
  // keeps its line and the last is cut to fit with an ellipsis.
  std::string shown;
  shown.reserve(static_cast<std::size_t>(maxLines) * 32);
  std::size_t lastStart = 0;
  for (int i = 0; i < std::min(lines, maxLines); ++i) {
    const PangoLayoutLine* line = pango_layout_get_line_readonly(layout.get(), i);
    if (i + 1 < std::min(lines, maxLines)) {
      shown.append(text.substr(static_cast<std::size_t>(line->start_index),
                               static_cast<std::size_t>(line->length)));
      shown += '\n';
    } else {
      lastStart = static_cast<std::size_t>(line->start_index);
    }
  }
  const std::string_view rest = text.substr(lastStart);
  int delimiter = 0, next = 0;
  pango_find_paragraph_boundary(rest.data(), static_cast<int>(rest.size()), &delimiter, &next);
  shown.append(rest.substr(0, static_cast<std::size_t>(delimiter)));
  if (cut || lastStart + static_cast<std::size_t>(delimiter) < text.size()) shown += "\u2026";
  pango_layout_set_text(layout.get(), shown.data(), static_cast<int>(shown.size()));
  pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
  pango_layout_set_height(layout.get(), -1);
  return layout;
}

TextMetrics TextEngine::measure(const TextParams& params) {
  auto layout = makeLayout(params);
  PangoRectangle logical;
  pango_layout_get_extents(layout.get(), nullptr, &logical);

  TextMetrics metrics;
  metrics.size = {fromPango(logical.width), fromPango(logical.height)};
  PangoLayoutIter* iter = pango_layout_get_iter(layout.get());
  metrics.firstBaseline = fromPango(pango_layout_iter_get_baseline(iter) - logical.y);
  do {
    int top = 0, bottom = 0;
    pango_layout_iter_get_line_yrange(iter, &top, &bottom);
    metrics.lineBottoms.push_back(fromPango(bottom - logical.y));
    metrics.lastBaseline = fromPango(pango_layout_iter_get_baseline(iter) - logical.y);
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  metrics.lineCount = static_cast<int>(metrics.lineBottoms.size());
  metrics.unknownGlyphs = pango_layout_get_unknown_glyphs_count(layout.get());
  return metrics;
}

void TextEngine::draw(cairo_t* cr, const TextParams& params, Point origin) {
  auto layout = makeLayout(params);
  PangoRectangle logical;
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  cairo_move_to(cr, origin.x - fromPango(logical.x), origin.y - fromPango(logical.y));
  pango_cairo_show_layout(cr, layout.get());
}

}  // namespace platform::ui::detail

namespace platform::ui {

std::size_t leadingParagraphsLength(std::string_view utf8, int count) {
  std::size_t end = 0, next = 0;
  for (int i = 0; i < count; ++i) {
    if (next >= utf8.size()) {
      // After a final separator comes one more, empty paragraph.
      if (i > 0 && next > end) end = utf8.size();
      break;
    }
    int delimiter = 0, following = 0;
    pango_find_paragraph_boundary(utf8.data() + next, static_cast<int>(utf8.size() - next),
                                  &delimiter, &following);
    end = next + static_cast<std::size_t>(delimiter);
    next += static_cast<std::size_t>(following);
  }
  return end;
}

}  // namespace platform::ui
