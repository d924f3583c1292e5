// grid-widgets: the widget extension. The home screen's widget host runs the widget bundle.
#include <cstdio>
#include <exception>

#include "platform/extension/widget_bundle_main.h"
#include "sudoku_widget_bundle.h"

int main(int argc, char** argv) {
  try {
    return platform::widgetBundleMain(widgets::SudokuWidgetBundle(), argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "grid-widgets: %s\n", e.what());
    return 1;
  }
}
