// Images from the main bundle's assets.
#pragma once

#include <string>

#include "platform/ui/view.h"

namespace platform::ui {

// The asset `name` of the main bundle (Bundle::assetFiles: one PNG per scale). In the dark colour
// scheme the asset "<name>~dark" is taken instead when the bundle has it. The image's size in
// points is its largest-scale file's size in pixels over that scale; it is drawn from the file
// made for the scale it is drawn at (Bundle's assetFileForScale). A missing or unreadable asset
// draws nothing. Value type like View.
class Image : public View {
 public:
  enum class ResizingMode { stretch };
  // `template_` draws only the image's coverage, in the environment's foreground colour.
  enum class TemplateRenderingMode { original, template_ };

  explicit Image(std::string name);

  // Without resizable() the image keeps its own size whatever is offered; with it, the image takes
  // the proposal (its own size where a dimension is missing) and stretches to fill it.
  Image resizable(ResizingMode resizingMode = ResizingMode::stretch) const;
  Image renderingMode(TemplateRenderingMode mode) const;

 private:
  explicit Image(std::shared_ptr<const detail::ViewNode> node) : View(std::move(node)) {}
};

}  // namespace platform::ui
