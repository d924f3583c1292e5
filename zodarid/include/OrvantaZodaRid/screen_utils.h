// Facts about the main screen.
#pragma once

#include "platform/uikit/geometry.h"
#include "platform/uikit/ui_scene.h"
#include "platform/uikit/ui_screen.h"

namespace zodarid {

// The main screen's size, scale and orientation. Static only; each read asks the platform again.
// The screen facts are safe from any thread; interfaceOrientation() reads the app's scenes, which
// are main-thread objects, so call it on the main thread.
class ScreenUtils {
 public:
  ScreenUtils() = delete;

  // The main screen.
  static platform::UIScreen& main();
  // Its bounds in points, their size, width and height.
  static platform::CGRect bounds();
  static platform::CGSize size();
  static double width();
  static double height();
  // Pixels per point, and those of the physical panel.
  static double scale();
  static double nativeScale();
  // The interface orientation of the first window scene among the application's connected scenes
  // (whatever its activation state); portrait when there is none.
  static platform::UIInterfaceOrientation interfaceOrientation();
};

}  // namespace zodarid
