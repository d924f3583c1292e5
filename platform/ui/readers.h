// Views whose content is made during layout: from the size offered, or from the environment.
#pragma once

#include <functional>

#include "platform/ui/view.h"

namespace platform::ui {

// What a GeometryReader tells its content.
struct GeometryProxy {
  // The size the reader takes, which is the size it was offered.
  Size size;
};

// Takes all the space it is offered (10 by 10 points where a dimension is missing) and makes its
// content from that size; the content is offered the same size and placed at the top-leading
// corner. `content` runs on the layout's thread during layout, after the code that made the reader
// has returned: capture by value what it needs. Value type like View.
class GeometryReader : public View {
 public:
  explicit GeometryReader(std::function<View(const GeometryProxy&)> content);
};

// Makes its content from the environment it is laid out in (for example to choose colours by the
// colour scheme). `content` runs on the layout's thread during layout, possibly more than once;
// capture by value what it needs. Value type like View.
class EnvironmentReader : public View {
 public:
  explicit EnvironmentReader(std::function<View(const EnvironmentValues&)> content);
};

}  // namespace platform::ui
