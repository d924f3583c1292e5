// The application object: opening URLs, registering for remote notifications, connected scenes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/error.h"
#include "platform/foundation/url.h"
#include "platform/foundation/value.h"

namespace platform {

class UIApplication;
class UIScene;

// Names of the notifications the application object posts on NotificationCenter's default
// centre, from the main thread, with the application object as sender.
inline constexpr const char* UIApplicationDidEnterBackgroundNotification =
    "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* UIApplicationDidBecomeActiveNotification =
    "UIApplicationDidBecomeActiveNotification";

// What the host app implements to hear from the application object. Calls come on the main
// queue.
class UIApplicationDelegate {
 public:
  virtual ~UIApplicationDelegate() = default;
  // The system registered the app for remote notifications and gives its device token.
  virtual void didRegisterForRemoteNotificationsWithDeviceToken(UIApplication& application,
                                                                const Data& deviceToken);
  // The registration failed.
  virtual void didFailToRegisterForRemoteNotificationsWithError(UIApplication& application,
                                                                const Error& error);
};

// The running app's application object. The simulator decides how URLs open (per scheme: the
// device profile's raw "openURLAnswers" {"<scheme>": "opens" | "fails" | "cannotOpen"}, or
// setURLAnswer(); by default the settings scheme and http(s) open, nothing else can) and which
// device token registration yields (raw "deviceToken" as hexadecimal text, else one derived from
// the app and the simulator home, stable across runs; raw "remoteNotificationRegistration" =
// "fail" makes it fail). Its icon badge number is kept per app in the app's data folder
// (System/application.sqlite), so it outlives the process. All operations are safe from any
// thread.
class UIApplication {
 public:
  // The app's state as the system sees it; the raw values are the platform's.
  enum class State : long { active = 0, inactive = 1, background = 2 };

  // The URL texts of the app's page in the Settings app, and of its notification settings.
  static constexpr const char* openSettingsURLString = "app-settings://settings";
  static constexpr const char* openNotificationSettingsURLString =
      "app-settings://settings/notifications";

  static UIApplication& shared();

  // The delegate, held weakly.
  void setDelegate(std::weak_ptr<UIApplicationDelegate> delegate);
  std::shared_ptr<UIApplicationDelegate> delegate() const;

  // Whether some app (or the system) can open `url`.
  bool canOpenURL(const URL& url) const;
  // Opens `url`; `options` are accepted and ignored. `completion` (may be empty) runs on the main
  // queue with whether the URL was opened. Opened URLs are recorded (openedURLs()).
  void open(const URL& url, const Dictionary& options, std::function<void(bool)> completion);

  // Asks the system for a device token; the delegate hears the answer on the main queue.
  void registerForRemoteNotifications();
  // Whether registration succeeded in this process.
  bool isRegisteredForRemoteNotifications() const;

  // The number on the app's icon; 0 (no badge) until set. Negative numbers are stored as 0.
  long applicationIconBadgeNumber() const;
  // Stores the number; returns false, keeping the old one, when the store cannot be written.
  bool setApplicationIconBadgeNumber(long number);

  // Active from launch until the simulator sends the app to the background.
  State applicationState() const;

  // The scenes the system has connected, in the set's iteration order (here: the order they
  // were connected). None until the simulator connects one: a process without scenes (an
  // extension) has none. The scenes themselves are main-thread objects.
  std::vector<std::shared_ptr<UIScene>> connectedScenes() const;

  // Simulator controls and records.
  enum class URLAnswer { opens, fails, cannotOpen };
  // Overrides the answer for `scheme`; an empty answer goes back to the device profile's.
  void setURLAnswer(std::string scheme, std::optional<URLAnswer> answer);
  // The URL texts opened successfully, in order.
  std::vector<std::string> openedURLs() const;
  // The system connects `scene` (at the app's launch, or when the user opens another window of
  // it); connecting it again changes nothing.
  void connectScene(std::shared_ptr<UIScene> scene);
  // The system disconnects `scene`; nothing when it is not connected.
  void disconnectScene(const UIScene& scene);
  // The user leaves the app: the state becomes background and, unless it already was,
  // UIApplicationDidEnterBackgroundNotification is posted on the main thread (at once when
  // called there, else on the main queue).
  void enterBackground();
  // The user comes back (or the app launched): the state becomes active and, unless it already
  // was, UIApplicationDidBecomeActiveNotification is posted the same way.
  void becomeActive();

 private:
  UIApplication() = default;
};

}  // namespace platform
