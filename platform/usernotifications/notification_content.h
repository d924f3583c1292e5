// Notification content, attachments and requests.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/error.h"
#include "platform/foundation/url.h"
#include "platform/foundation/value.h"
#include "platform/usernotifications/notification_trigger.h"

namespace platform {

// A file shown with a notification. Made only by attachment(), which checks the file as the
// phone does. Immutable; safe to share between threads.
class UNNotificationAttachment {
 public:
  // Checks the file at `url` and makes the attachment, or returns nothing (with `error` set when
  // given) when the file is missing, not a file URL, of an unknown type (judged by its extension,
  // without regard to case: jpg, jpeg, png, gif; aiff, wav, mp3, m4a; mpg, mpeg, mp4, avi) or over
  // its type's size (image 10 MB, audio 5 MB, movie 50 MB). `options` are accepted and unused.
  static std::optional<UNNotificationAttachment> attachment(const std::string& identifier,
                                                            const URL& url,
                                                            const Dictionary& options = {},
                                                            Error* error = nullptr);
  // The largest file any attachment may be (the movie limit): a bigger file is always refused.
  static std::uintmax_t largestFileSize();

  const std::string& identifier() const { return identifier_; }
  const URL& url() const { return url_; }
  // The file's type identifier, e.g. "public.png".
  const std::string& type() const { return type_; }

 private:
  friend struct PendingRequestCoding;  // reads back attachments the store accepted earlier
  UNNotificationAttachment(std::string identifier, URL url, std::string type)
      : identifier_(std::move(identifier)), url_(std::move(url)), type_(std::move(type)) {}
  std::string identifier_;
  URL url_;
  std::string type_;
};

// How far a notification may interrupt the user; the raw values are the phone's.
enum class UNNotificationInterruptionLevel {
  passive = 0,
  active = 1,
  timeSensitive = 2,
  critical = 3
};

// The sound of a notification: the default sound or a named file. A plain value.
struct UNNotificationSound {
  // The platform's default sound (`default` on the phone).
  static UNNotificationSound defaultSound() { return {}; }
  // The sound file `name` (`init(named:)` on the phone); the name is kept as given.
  static UNNotificationSound soundNamed(std::string name) { return {std::move(name)}; }
  std::optional<std::string> name;  // nothing for the default sound
  friend bool operator==(const UNNotificationSound&, const UNNotificationSound&) = default;
};

// What a notification shows. A plain value: copy it to hand it on; one thread at a time.
class UNNotificationContent {
 public:
  virtual ~UNNotificationContent() = default;

  const std::string& title() const { return title_; }
  const std::string& subtitle() const { return subtitle_; }
  const std::string& body() const { return body_; }
  const Dictionary& userInfo() const { return userInfo_; }
  const std::vector<UNNotificationAttachment>& attachments() const { return attachments_; }
  const std::optional<UNNotificationSound>& sound() const { return sound_; }
  const std::optional<std::int64_t>& badge() const { return badge_; }
  const std::string& categoryIdentifier() const { return categoryIdentifier_; }
  const std::string& threadIdentifier() const { return threadIdentifier_; }
  UNNotificationInterruptionLevel interruptionLevel() const { return interruptionLevel_; }

  // A mutable copy of this content.
  std::shared_ptr<class UNMutableNotificationContent> mutableCopy() const;
  // An immutable copy of this content.
  std::shared_ptr<const UNNotificationContent> copy() const;

 protected:
  std::string title_, subtitle_, body_;
  Dictionary userInfo_;
  std::vector<UNNotificationAttachment> attachments_;
  std::optional<UNNotificationSound> sound_;
  std::optional<std::int64_t> badge_;
  std::string categoryIdentifier_, threadIdentifier_;
  UNNotificationInterruptionLevel interruptionLevel_ = UNNotificationInterruptionLevel::active;
};

// Content whose fields can be set.
class UNMutableNotificationContent final : public UNNotificationContent {
 public:
  void setTitle(std::string v) { title_ = std::move(v); }
  void setSubtitle(std::string v) { subtitle_ = std::move(v); }
  void setBody(std::string v) { body_ = std::move(v); }
  void setUserInfo(Dictionary v) { userInfo_ = std::move(v); }
  void setAttachments(std::vector<UNNotificationAttachment> v) { attachments_ = std::move(v); }
  void setSound(std::optional<UNNotificationSound> v) { sound_ = std::move(v); }
  void setBadge(std::optional<std::int64_t> v) { badge_ = v; }
  void setCategoryIdentifier(std::string v) { categoryIdentifier_ = std::move(v); }
  void setThreadIdentifier(std::string v) { threadIdentifier_ = std::move(v); }
  void setInterruptionLevel(UNNotificationInterruptionLevel v) { interruptionLevel_ = v; }
};

// One notification to show: an identifier, its content and its trigger. Immutable; a request
// read from the pending store also knows which stored version of it was read.
class UNNotificationRequest {
 public:
  UNNotificationRequest(std::string identifier,
                        std::shared_ptr<const UNNotificationContent> content,
                        std::shared_ptr<const UNNotificationTrigger> trigger = nullptr)
      : identifier_(std::move(identifier)),
        content_(std::move(content)),
        trigger_(std::move(trigger)) {}

  const std::string& identifier() const { return identifier_; }
  const UNNotificationContent& content() const { return *content_; }
  const std::shared_ptr<const UNNotificationContent>& contentPointer() const { return content_; }
  const std::shared_ptr<const UNNotificationTrigger>& trigger() const { return trigger_; }

 private:
  friend class PendingRequestStore;  // marks the stored version it read, and later checks it
  std::string identifier_;
  std::shared_ptr<const UNNotificationContent> content_;
  std::shared_ptr<const UNNotificationTrigger> trigger_;
  std::int64_t storedVersion_ = 0;  // the store's row it was read from; 0: none
};

}  // namespace platform
