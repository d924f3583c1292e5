// Scenes: the instances of the app's user interface that the system has connected.
#pragma once

#include <memory>
#include <optional>
#include <vector>

namespace platform {

class UIWindow;

// Which way the interface is turned; the raw values are the platform's.
enum class UIInterfaceOrientation : long {
  unknown = 0,
  portrait = 1,
  portraitUpsideDown = 2,
  landscapeLeft = 4,
  landscapeRight = 3,
};

// One connected instance of the app's interface. The simulator decides its activation state: the
// one set with setActivationState(), else the device profile's raw "sceneActivationState"
// ("foregroundActive", "foregroundInactive", "background" or "unattached"), else
// foregroundActive. A main-thread object, as on the phone.
class UIScene {
 public:
  // The raw values are the platform's.
  enum class ActivationState : long {
    unattached = -1,
    foregroundActive = 0,
    foregroundInactive = 1,
    background = 2,
  };

  UIScene() = default;
  virtual ~UIScene() = default;
  UIScene(const UIScene&) = delete;
  UIScene& operator=(const UIScene&) = delete;

  ActivationState activationState() const;
  // Simulator control: the state the system moved the scene to; none goes back to the device
  // profile's answer.
  void setActivationState(std::optional<ActivationState> state) { state_ = state; }

 private:
  std::optional<ActivationState> state_;
};

// A scene that shows windows. A main-thread object, as on the phone.
class UIWindowScene : public UIScene {
 public:
  UIWindowScene() = default;
  ~UIWindowScene() override;

  // The scene's windows, in the order they were made. The scene does not own them: the app
  // keeps its windows alive, as on the phone, and a window leaves the list when it goes away.
  const std::vector<UIWindow*>& windows() const { return windows_; }
  // Portrait, or landscapeRight when the device profile's screen is wider than tall.
  UIInterfaceOrientation interfaceOrientation() const;

 private:
  friend class UIWindow;
  std::vector<UIWindow*> windows_;
};

}  // namespace platform
