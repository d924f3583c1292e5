// The facade's engagement operations: taps, activations and deep links.
#include "OrvantaPushKit/ov_push.h"
#include "OrvantaPushKit/ov_push_logger.h"
#include "platform/dispatch/dispatch_queue.h"

namespace pushkit {

namespace {

// "kind" of a push click: the shape the notification was shown in.
const char* kind(OVPushStyle style) {
  // Both plain variants report "text" and both image variants report "image"; the trailing return
  // covers raw values outside the enum.
  switch (style) {
    case OVPushStyle::text:
    case OVPushStyle::altText:
      return "text";
    case OVPushStyle::image:
    case OVPushStyle::altImage:
      return "image";
    case OVPushStyle::bigImage:
      return "bigimage";
  }
  return "text";
}

}  // namespace

// Hands the URL and the live-activity click callback to the app-start manager, creating that
// manager if none exists yet.
void OVPush::appOpenURL(const platform::URL& url, std::function<void()> liveActivityClickHandler) {
  appStartManager()->handleOpenURL(url, liveActivityClickHandler);
}

void OVPush::userNotificationCenter(
    const std::shared_ptr<const platform::UNNotificationResponse>& didReceive) {
  // A null response is ignored without logging.
  if (!didReceive) return;
  OVPushLogger::addLog([&] { return "userNotificationCenter: " + didReceive->description(); });
  // The settings callback can arrive after the facade is gone; the weak reference to lifetime_
  // lets the queued work skip reporting in that case.
  std::weak_ptr<const bool> alive = lifetime_;
  platform::UNUserNotificationCenter::current().getNotificationSettings(
      [this, alive, response = didReceive](platform::UNNotificationSettings settings) {
        // The settings callback's thread is not fixed, so the click is reported on the main queue.
        platform::DispatchQueue::main().async([this, alive, response, settings] {
          if (alive.lock()) reportPushClick(response, settings);
        });
      });
}

void OVPush::reportPushClick(
    const std::shared_ptr<const platform::UNNotificationResponse>& response,
    const platform::UNNotificationSettings& settings) {
  NotificationResponse tap = makeNotificationResponse(response, settings);
  const OVPushData& data = tap.data;
  // "style" is always "normal", and the notification's own style goes into "kind"; a missing sound
  // reports "no".
  platform::Dictionary parameters{{"push_id", data.pushId()},
                                  {"style", "normal"},
                                  {"type", rawValue(tap.type)},
                                  {"content_id", data.contentId()},
                                  {"kind", kind(data.style())},
                                  {"voice", data.sound().value_or("no")},
                                  {"disturb_type", std::to_string(data.disturbType())},
                                  {"category", description(tap.category)}};
  // data refers into tap, so every field is copied into parameters before tap is moved into the
  // manager.
  appStartManager()->setSource(std::move(tap));
  sendEvent(PushEventName::pushClick, parameters);
}

void OVPush::didBecomeActive(platform::UIApplication& application) {
  OVPushLogger::addLog([] { return std::string("didBecomeActive"); });
  // Clears the app icon badge each time the app becomes active.
  application.setApplicationIconBadgeNumber(0);
  if (auto userTracker = tracker()) userTracker->appDidBecomeActive();
  appStartManager()->didBecomeActive();
}

}  // namespace pushkit
