#include "OrvantaPushKit/ov_notification_service.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/foundation/bundle.h"
#include "platform/foundation/description.h"
#include "platform/foundation/file_manager.h"
#include "platform/oslog/os_log.h"
#include "platform/urlsession/url_session.h"

namespace pushkit {

namespace {
constexpr const char* kAttachmentIdentifier = "attachment";
constexpr const char* kTemporaryFileName = "pushTemp";

// Says in the system log why the image of a push was not attached (or what looked wrong on the
// way), so the extension host can show it (grid-push-service --verbose). A push that has no image
// by design (a text style) is said at the default level, a fault as an error.
void logImageProblem(const std::string& message,
                     platform::OSLogType type = platform::OSLogType::error) {
  platform::OSLog(platform::Bundle::main().bundleIdentifier(), "NotificationService")
      .log(type, "%{public}s", {message});
}

std::string describe(const platform::Error& error) {
  return error.localizedDescription() + " (" + error.domain + " " + std::to_string(error.code) +
         ")";
}

// Why a push of `style` gets no image by its style, read from the "vmr_style" the payload sent:
// a text style or none at all (`*fault` false), or a value the payload model reads as style 1.
std::string styleReason(const platform::Dictionary& userInfo, OVPushStyle style, bool* fault) {
  const platform::Value* sent = userInfo.find(payload::kStyle);
  const std::string name = std::string("\"") + payload::kStyle + "\"";
  *fault = sent != nullptr;
  if (!sent) return "the push has no " + name + ", so it is a text push (style 1)";
  const std::string* text = sent->asString();
  if (!text) {
    return name + " is " + platform::description(*sent) +
           ", not decimal text, so it is read as style 1 (text)";
  }
  std::string_view digits = *text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  std::int64_t raw = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), raw);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
      !OVPushStyleFromRaw(raw)) {
    return name + " '" + *text + "' is not a style from 1 to 5, so it is read as style 1 (text)";
  }
  *fault = false;
  return name + " '" + *text + "' is a text style (style " +
         std::to_string(static_cast<int>(style)) + ")";
}

// What is wrong with an attached `file` of attachment `type` as an image, or nothing when it
// begins as an image of that type does: the signature of PNG, JPEG or GIF data.
std::optional<std::string> imageContentProblem(const std::string& file, const std::string& type) {
  struct Signature {
    const char* type;
    const char* name;
    std::string_view bytes[2];
  };
  static const Signature kSignatures[] = {
      {"public.png", "PNG", {std::string_view("\x89PNG\r\n\x1a\n", 8), {}}},
      {"public.jpeg", "JPEG", {std::string_view("\xff\xd8\xff", 3), {}}},
      {"com.compuserve.gif", "GIF", {"GIF87a", "GIF89a"}},
  };
  const Signature* expected = nullptr;
  for (const auto& signature : kSignatures) {
    if (type == signature.type) expected = &signature;
  }
  if (!expected) return "is attached as " + type + ", which is not an image type";
  char head[16] = {};
  std::ifstream in(file, std::ios::binary);
  in.read(head, sizeof head);
  const std::string_view start(head, static_cast<std::size_t>(in.gcount()));
  for (std::string_view bytes : expected->bytes) {
    if (!bytes.empty() && start.substr(0, bytes.size()) == bytes) return std::nullopt;
  }
  std::string shown;
  for (char c : start) shown += c >= 0x20 && c < 0x7f ? c : '.';
  return std::string("is attached but is not ") + expected->name + " data: it begins \"" + shown +
         "\"";
}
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

void OVNotificationService::logEvent(const std::string&,
                                     const std::optional<platform::Dictionary>&) {}

void OVNotificationService::didReceive(const platform::UNNotificationRequest& request,
                                       ContentHandler handler) {
  setContentHandler(std::move(handler));
  auto copy = request.content().mutableCopy();
  setBestAttemptContent(copy);
  const platform::Dictionary userInfo = copy->userInfo();
  const OVPushData data(userInfo);
  handleData(data);

  auto content = bestAttemptContent();
  if (!content) return;

  const OVPushStyle style = data.style();
  const bool imageStyle = style == OVPushStyle::image || style == OVPushStyle::bigImage ||
                          style == OVPushStyle::altImage;
  const auto imageURLString = data.imageURLString();
  std::optional<platform::URL> url;
  if (imageStyle && imageURLString) {
    url = platform::URL::string(*imageURLString);
    if (!url) logImageProblem("image not attached: '" + *imageURLString + "' is not a URL");
  } else if (imageStyle) {
    logImageProblem("image not attached: the push names no image URL");
  } else {
    bool fault = false;
    const std::string reason = styleReason(userInfo, style, &fault);
    logImageProblem("image not attached: " + reason,
                    fault ? platform::OSLogType::error : platform::OSLogType::default_);
  }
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
      platform::Error refusal;
      auto attachment = platform::UNNotificationAttachment::attachment(kAttachmentIdentifier, *file,
                                                                       {}, &refusal);
      if (attachment) {
        if (auto problem = imageContentProblem(file->path(), attachment->type())) {
          logImageProblem("the image file " + file->path() + " " + *problem);
        }
        std::lock_guard lock(self->deliveryMutex_);
        auto attachments = content->attachments();
        attachments.push_back(std::move(*attachment));
        content->setAttachments(std::move(attachments));
      } else {
        logImageProblem("image not attached: the attachment was refused: " + describe(refusal));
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
      .downloadTask(
          std::move(request),
          [url, handler = std::move(handler)](std::optional<platform::URL> location,
                                              platform::URLResponsePtr response,
                                              std::optional<platform::Error> error) {
            if (!location) {
              logImageProblem("image not attached: the download of " + url.absoluteString() +
                              " failed: " + (error ? describe(*error) : "no file and no error"));
              handler(std::nullopt);
              return;
            }
            auto http = std::dynamic_pointer_cast<const platform::HTTPURLResponse>(response);
            const bool failed = http && (http->statusCode() < 200 || http->statusCode() > 299);
            if (failed) {
              logImageProblem("the image server answered HTTP status " +
                              std::to_string(http->statusCode()) + " for " + url.absoluteString());
            }
            // Only a body is written and offered as the image: an empty one is no body.
            std::error_code sizeError;
            if (std::filesystem::file_size(location->path(), sizeError) == 0 && !sizeError) {
              logImageProblem(
                  "image not attached: " + url.absoluteString() + " came with an empty body" +
                  (failed ? " (HTTP " + std::to_string(http->statusCode()) + ")" : std::string()));
              handler(std::nullopt);
              return;
            }
            // The extension of the URL's full text, so a query after it stays part of it.
            const std::string extension = platform::pathExtension(url.absoluteString());
            auto& files = platform::FileManager::defaultManager();
            auto caches = files.cachesDirectory();
            if (!caches) {
              logImageProblem("image not attached: the app has no caches folder");
              handler(std::nullopt);
              return;
            }
            auto file = caches->appendingPathComponent(
                platform::appendingPathExtension(kTemporaryFileName, extension));
            if (!files.replaceItem(file.path(), location->path())) {
              logImageProblem("image not attached: cannot write the cache file " + file.path() +
                              ": " + std::strerror(errno));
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
