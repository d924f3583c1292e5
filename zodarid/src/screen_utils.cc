/*
 * Reads the main screen's geometry and scale, and the interface orientation of the app's first
 * connected window scene.
 */
#include "OrvantaZodaRid/screen_utils.h"

#include "platform/uikit/application.h"

namespace zodarid {

platform::UIScreen& ScreenUtils::main() { return platform::UIScreen::main(); }

platform::CGRect ScreenUtils::bounds() { return main().bounds(); }

platform::CGSize ScreenUtils::size() { return bounds().size; }

double ScreenUtils::width() { return bounds().width(); }

double ScreenUtils::height() { return bounds().height(); }

double ScreenUtils::scale() { return main().scale(); }

double ScreenUtils::nativeScale() { return main().nativeScale(); }

platform::UIInterfaceOrientation ScreenUtils::interfaceOrientation() {
  // Scenes are visited in connectedScenes() order and the first window scene wins; with no window
  // scene, portrait is returned.
  for (const auto& scene : platform::UIApplication::shared().connectedScenes()) {
    if (auto* windowScene = dynamic_cast<platform::UIWindowScene*>(scene.get())) {
      return windowScene->interfaceOrientation();
    }
  }
  return platform::UIInterfaceOrientation::portrait;
}

}  // namespace zodarid
