// Scenes connected to the shared application for one test, with windows in them.
#pragma once

#include <memory>
#include <vector>

#include "platform/uikit/application.h"
#include "platform/uikit/ui_scene.h"
#include "platform/uikit/ui_window.h"

namespace platform::testing {

// Connects scenes to UIApplication::shared() and makes windows in them; the windows go and the
// scenes are disconnected when the object goes. Main thread, like the scenes.
class ConnectedScenes {
 public:
  ConnectedScenes() = default;
  ~ConnectedScenes() {
    windows_.clear();
    for (const auto& scene : scenes_) UIApplication::shared().disconnectScene(*scene);
  }
  ConnectedScenes(const ConnectedScenes&) = delete;
  ConnectedScenes& operator=(const ConnectedScenes&) = delete;

  // Connects a new scene, a window scene or a plain one, in `state`, after those connected before.
  std::shared_ptr<UIScene> add(bool windowScene, UIScene::ActivationState state) {
    std::shared_ptr<UIScene> scene =
        windowScene ? std::make_shared<UIWindowScene>() : std::make_shared<UIScene>();
    scene->setActivationState(state);
    UIApplication::shared().connectScene(scene);
    scenes_.push_back(scene);
    return scene;
  }
  // A new window (hidden, not key) in `scene`, which must be a window scene.
  UIWindow* window(const std::shared_ptr<UIScene>& scene) {
    windows_.push_back(std::make_unique<UIWindow>(static_cast<UIWindowScene&>(*scene)));
    return windows_.back().get();
  }

 private:
  std::vector<std::shared_ptr<UIScene>> scenes_;
  std::vector<std::unique_ptr<UIWindow>> windows_;
};

}  // namespace platform::testing
