// App-start, push-click source and live-activity deep-link reporting.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "OrvantaPushKit/authorization.h"
#include "OrvantaPushKit/notification_response.h"
#include "platform/foundation/url.h"

namespace pushkit {

// Reports the app start once per process (with whether it is the first start of the day and how
// the app was brought up), remembers the last tapped notification as the source of that start
// until the app goes to the background, and reports live-activity deep links. Make it with
// make(): it observes the application going to the background, holding itself weakly. All
// operations are safe from any thread: the source and the logged flag are guarded by one lock,
// never held while an event is sent; settings answers and background notifications are handled
// on the main queue.
class AppStartManager : public std::enable_shared_from_this<AppStartManager> {
 public:
  // How the app was last brought up: by a tapped notification, or normally.
  struct Source {
    std::optional<NotificationResponse> notification;  // nothing: normal
    bool isNotification() const { return notification.has_value(); }
    static Source normal() { return {}; }
  };

  // A manager sharing the facade's permission object; registers for
  // UIApplicationDidEnterBackgroundNotification on the default centre and the main operation
  // queue (never removed; a notification after the manager is gone does nothing).
  static std::shared_ptr<AppStartManager> make(std::shared_ptr<Authorization> authorization);

  AppStartManager(const AppStartManager&) = delete;
  AppStartManager& operator=(const AppStartManager&) = delete;

  const std::shared_ptr<Authorization>& authorization() const { return authorization_; }
  // Whether the app-start event was sent in this process.
  bool isEventLogged() const;
  Source source() const;
  // The source becomes the tapped notification `response`.
  void setSource(NotificationResponse response);

  // An activation: runs the permission object's settings-return completion once (if one is
  // pending), asks for the notification settings and, on the main queue, reports the app start
  // unless it was already reported; meanwhile prunes the pending local notifications
  // (OVPush::shared().removeDisturbPush()).
  void didBecomeActive();
  // Sends "vmr_app_start" and marks it sent (call on the main queue). "first_open" is "no" when
  // the stored start of the last launch day equals the start of today in the current calendar
  // and time zone, else "yes"; today's start is then stored. The source stays as it is.
  void reportAppStart(Authorization::Status status);
  // The source goes back to normal (the app went to the background).
  void resetSource();

  // Reports "vmr_live_activity_click" with the query's "type" (or "") and calls
  // `liveActivityClickHandler`, when the URL's query has "source" exactly "liveactivity";
  // ignores any other URL. Runs on the caller's thread.
  void handleOpenURL(const platform::URL& url,
                     const std::function<void()>& liveActivityClickHandler = nullptr);
  // The URL's query as a dictionary: in order, an item with a value sets its name, one without
  // removes it. Empty without components or query.
  static std::map<std::string, std::string> queryParameters(const platform::URL& of);

 private:
  explicit AppStartManager(std::shared_ptr<Authorization> authorization)
      : authorization_(std::move(authorization)) {}

  const std::shared_ptr<Authorization> authorization_;
  mutable std::mutex mutex_;  // guards the two fields below
  bool isEventLogged_ = false;
  Source source_;
};

}  // namespace pushkit
