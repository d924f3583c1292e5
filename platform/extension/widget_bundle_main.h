// The extension entry point of a widget bundle: the home screen's widget host on the command line.
#pragma once

#include <vector>

#include "platform/widgetkit/widget_configuration.h"

namespace platform {

// Runs the widget host over `widgets` (in gallery order) for one command:
//   list                 the widgets: kind, name, description, families (JSON)
//   timeline KIND        the provider's timeline: entries and reload policy (JSON)
//   placeholder KIND     the provider's placeholder entry (JSON)
//   snapshot KIND        the provider's snapshot entry, as the gallery asks for it (JSON)
//   render KIND --out FILE.png [--size WxH] [--scale N]
//                        draws the timeline's entry as the home screen does (PNG)
//   url KIND             the URL a tap on the widget opens
// Entries print with their own field names, dates as ISO 8601 in the current time zone.
// Returns the exit code: 0 done, 1 nothing to print or draw, 2 bad input (one line on stderr).
// Call it from the program's main thread.
int runWidgetBundle(const std::vector<WidgetConfiguration>& widgets, int argc, char** argv);

// The program's entry point for the widget bundle `bundle`.
template <WidgetBundle Bundle>
int widgetBundleMain(const Bundle& bundle, int argc, char** argv) {
  return runWidgetBundle(bundle.body(), argc, argv);
}

}  // namespace platform
