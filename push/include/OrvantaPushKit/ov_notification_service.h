// The notification service extension's road for one push.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "OrvantaPushKit/ov_push_data.h"
#include "platform/foundation/url.h"
#include "platform/usernotifications/service_extension.h"

namespace pushkit {

// Gives a push of an image style its image attachment and hands every other push back unchanged.
// The system calls didReceive() and serviceExtensionTimeWillExpire() on its own threads and a
// download completes on the URL-loading thread; the handler is taken out under a lock, so the
// content is delivered at most once per request. Always owned by a shared_ptr: the download holds
// the service only weakly.
class OVNotificationService : public platform::UNNotificationServiceExtension,
                              public std::enable_shared_from_this<OVNotificationService> {
 public:
  using ContentHandler = platform::UNContentHandler;
  using DownloadHandler = std::function<void(std::optional<platform::URL>)>;

  OVNotificationService() = default;
  ~OVNotificationService() override = default;

  // The current request's content handler; nothing before a request and after delivery.
  virtual ContentHandler contentHandler() const;
  virtual void setContentHandler(ContentHandler handler);
  // The current request's mutable copy of its content, which the road changes and hands over.
  virtual std::shared_ptr<platform::UNMutableNotificationContent> bestAttemptContent() const;
  virtual void setBestAttemptContent(
      std::shared_ptr<platform::UNMutableNotificationContent> content);

  // Runs the road for one request and returns; the handler is called before returning or later
  // from the download completion.
  void didReceive(const platform::UNNotificationRequest& request,
                  ContentHandler contentHandler) override;
  // Called once per request after parsing and before any download, on didReceive's thread.
  // May read the payload and change or replace bestAttemptContent(). Does nothing here.
  virtual void handleData(const OVPushData& data);
  // An analytics sink for subclasses; never called by the service itself. Does nothing here.
  virtual void logEvent(const std::string& name,
                        const std::optional<platform::Dictionary>& parameters);
  // Delivers the best attempt in its current state; the running download is not cancelled.
  void serviceExtensionTimeWillExpire() override;
  // Downloads `url` into "pushTemp." + its extension in the caches folder and returns at once;
  // `handler` runs once on the URL-loading thread with the file URL, or nothing on failure.
  virtual void downloadFile(const platform::URL& url, DownloadHandler handler);

 private:
  // Calls the handler with the best attempt when both are present (read through the accessors),
  // taking the handler out so no later path delivers again.
  void deliver();

  mutable std::mutex mutex_;  // guards the two fields
  // Held while a delivery takes the handler out and copies the content, and while the download
  // appends its attachment, so the two never interleave. Taken before mutex_, never inside it.
  std::mutex deliveryMutex_;
  ContentHandler contentHandler_;
  std::shared_ptr<platform::UNMutableNotificationContent> bestAttemptContent_;
};

}  // namespace pushkit
