#include "OrvantaPushKit/ov_notification_service.h"

#include "platform/foundation/file_manager.h"
#include "platform/urlsession/url_session.h"

namespace pushkit {

namespace {
constexpr const char* kAttachmentIdentifier = "attachment";
constexpr const char* kTemporaryFileName = "pushTemp";
}  // namespace

OVNotificationService::ContentHandler OVNotificationService::contentHandler() const {
  std::lock_guard lock(mutex_);
  return contentHandler_;
}

void OVNotificationService::setContentHandler(ContentHandler handler) {
  std::lock_guard lock(mutex_);
  contentHandler_ = std::move(handler);
}

std::shared_ptr<platform::UNMutableNotificationContent> OVNotificationService::bestAttemptContent()
    const {
  std::lock_guard lock(mutex_);
  return bestAttemptContent_;
}

void OVNotificationService::setBestAttemptContent(
    std::shared_ptr<platform::UNMutableNotificationContent> content) {
  std::lock_guard lock(mutex_);
  bestAttemptContent_ = std::move(content);
}

void OVNotificationService::handleData(const OVPushData&) {}

void OVNotificationService::logEvent(const std::string&, const std::optional<platform::Dictionary>&) {}

void OVNotificationService::didReceive(const platform::UNNotificationRequest& request,
                                       ContentHandler handler) {
  setContentHandler(std::move(handler));
  auto copy = request.content().mutableCopy();
  setBestAttemptContent(copy);
  const OVPushData data(copy->userInfo());
  handleData(data);

  auto content = bestAttemptContent();
  if (!content) return;

  const OVPushStyle style = data.style();
  const bool imageStyle = style == OVPushStyle::image || style == OVPushStyle::bigImage ||
                          style == OVPushStyle::altImage;
  const auto imageURLString = data.imageURLString();
  std::optional<platform::URL> url;
  if (imageStyle && imageURLString) url = platform::URL::string(*imageURLString);
  if (!url) {
    deliver();
    return;
  }

  // The road downloads through this class's own downloadFile, not a subclass's replacement.
  std::weak_ptr<OVNotificationService> weakSelf = weak_from_this();
  OVNotificationService::downloadFile(*url, [weakSelf, content](std::optional<platform::URL> file) {
    auto self = weakSelf.lock();
    if (!self) return;
    if (file) {
      auto attachment = platform::UNNotificationAttachment::attachment(kAttachmentIdentifier, *file);
      if (attachment) {
        std::lock_guard lock(self->deliveryMutex_);
        auto attachments = content->attachments();
        attachments.push_back(std::move(*attachment));
        content->setAttachments(std::move(attachments));
      }
    }
    self->deliver();
  });
}

void OVNotificationService::serviceExtensionTimeWillExpire() { deliver(); }

void OVNotificationService::downloadFile(const platform::URL& url, DownloadHandler handler) {
  // The body streams to a file as it arrives, so memory stays small whatever the image's size,
  // and stops once it passes the largest size any attachment may have: such a file could never
  // be attached. It takes the place of "pushTemp.<extension>" in one step only when complete.
  platform::URLRequest request(url);
  request.bodyLengthLimit =
      static_cast<std::int64_t>(platform::UNNotificationAttachment::largestFileSize());
  platform::URLSession::shared()
      .downloadTask(std::move(request),
                    [url, handler = std::move(handler)](std::optional<platform::URL> location,
                                                        platform::URLResponsePtr,
                                                        std::optional<platform::Error>) {
                      if (!location) {
                        handler(std::nullopt);
                        return;
                      }
                      // The extension of the URL's full text, so a query after it stays part of it.
                      const std::string extension = platform::pathExtension(url.absoluteString());
                      auto& files = platform::FileManager::defaultManager();
                      auto caches = files.cachesDirectory();
                      if (!caches) {
                        handler(std::nullopt);
                        return;
                      }
                      auto file = caches->appendingPathComponent(
                          platform::appendingPathExtension(kTemporaryFileName, extension));
                      if (!files.replaceItem(file.path(), location->path())) {
                        handler(std::nullopt);
                        return;
                      }
                      handler(file);
                    })
      ->resume();
}

void OVNotificationService::deliver() {
  // Through the overridable accessors, so a subclass that keeps the handler or the content itself
  // is delivered too. Taking the handler out is one step under the delivery lock: exactly one of
  // the paths delivers.
  ContentHandler handler;
  std::shared_ptr<const platform::UNNotificationContent> snapshot;
  {
    std::lock_guard lock(deliveryMutex_);
    handler = contentHandler();
    auto content = bestAttemptContent();
    if (!handler || !content) return;
    setContentHandler(nullptr);
    snapshot = content->copy();
  }
  handler(std::move(snapshot));
}

}  // namespace pushkit
