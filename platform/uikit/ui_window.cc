/*
 * Windows list themselves in their scene's windows and leave that list when destroyed or moved.
 * One file-level pointer marks the key window, so making a window key unmarks the previous one
 * without telling it. A window shows its root controller's view as its back-most subview and keeps
 * it sized to the window in layoutSubviews(). keyWindow() searches scenes through the
 * application's connected scenes.
 */
#include "platform/uikit/ui_window.h"

#include <algorithm>

#include "platform/uikit/application.h"
#include "platform/uikit/ui_scene.h"
#include "platform/uikit/ui_screen.h"
#include "platform/uikit/ui_view_controller.h"

namespace platform {

namespace {

// The app's key window; main thread only, like the windows themselves.
UIWindow* gKeyWindow = nullptr;

}  // namespace

// Joining through setWindowScene() means the destructor's setWindowScene(nullptr) removes the
// window from this same list.
UIWindow::UIWindow(UIWindowScene& windowScene) : UIView(UIScreen::main().bounds()) {
  setHidden(true);
  setWindowScene(&windowScene);
}

UIWindow::UIWindow(CGRect frame) : UIView(frame) { setHidden(true); }

UIWindow::~UIWindow() {
  // Leaving the scene and clearing the key pointer stop the scene and keyWindow() from holding a
  // pointer to a destroyed window.
  setWindowScene(nullptr);
  if (gKeyWindow == this) gKeyWindow = nullptr;
}

void UIWindow::setWindowScene(UIWindowScene* windowScene) {
  // Erasing before appending means the window is never listed twice; passing its current scene
  // moves it to the end.
  if (windowScene_) std::erase(windowScene_->windows_, this);
  windowScene_ = windowScene;
  if (windowScene_) windowScene_->windows_.push_back(this);
}

bool UIWindow::isKeyWindow() const { return gKeyWindow == this; }

UIWindow* keyWindow() {
  for (const auto& scene : UIApplication::shared().connectedScenes()) {
    if (scene->activationState() != UIScene::ActivationState::foregroundActive) continue;
    auto* windowScene = dynamic_cast<UIWindowScene*>(scene.get());
    if (!windowScene) continue;
    for (UIWindow* window : windowScene->windows()) {
      if (window->isKeyWindow()) return window;
    }
    return nullptr;
  }
  return nullptr;
}

void UIWindow::makeKey() { gKeyWindow = this; }

void UIWindow::makeKeyAndVisible() {
  makeKey();
  setHidden(false);
}

void UIWindow::setRootViewController(std::shared_ptr<UIViewController> controller) {
  // Setting the same controller again leaves its view where it is.
  if (controller == root_) return;
  // The old view is removed only while it is still a direct subview of this window; a view moved
  // elsewhere is left there.
  if (root_ && root_->isViewLoaded() && root_->viewIfLoaded()->superview() == this) {
    root_->viewIfLoaded()->removeFromSuperview();
  }
  root_ = std::move(controller);
  if (!root_) return;
  const auto& view = root_->view();
  view->setFrame(bounds());
  // Index 0 puts the root view behind any presented controllers' views already in the window.
  insertSubview(view, 0);
}

void UIWindow::layoutSubviews() {
  if (root_ && root_->isViewLoaded() && root_->viewIfLoaded()->superview() == this) {
    root_->viewIfLoaded()->setFrame(bounds());
  }
}

}  // namespace platform
