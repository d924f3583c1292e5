/*
 * Presents the local-push debug screen over the key window's top view controller; does nothing
 * without a window or root controller.
 */
#include <memory>

#include "OrvantaPushKit/local_push_debug_view_controller.h"
#include "OrvantaPushKit/ov_push.h"

namespace pushkit {

void OVPush::showDebugger() {
  platform::UIWindow* window = keyWindow();
  if (!window || !window->rootViewController()) return;
  topViewController(window->rootViewController())
      ->present(std::make_shared<LocalPushDebugViewController>(), true, nullptr);
}

}  // namespace pushkit
