/*
 * Checks a would-be notification attachment against a fixed table of file kinds, and copies
 * notification content between its immutable and mutable forms. attachment() runs its checks in
 * order: a file URL, an existing regular file, a known lowercased extension, then a size within
 * that kind's limit. The first failing check writes a UNErrorDomain error, when asked, and returns
 * nothing. largestFileSize() reports the biggest limit in the table.
 */
#include "platform/usernotifications/notification_content.h"

#include <algorithm>
#include <filesystem>

#include "platform/foundation/text.h"

namespace platform {

namespace {

// `extension` is lowercase and matched exactly; `type` is the type identifier given to the
// attachment; `maximumBytes` is an inclusive limit.
struct AttachmentKind {
  const char* extension;
  const char* type;
  std::uintmax_t maximumBytes;
};

constexpr std::uintmax_t kMegabyte = 1024 * 1024;
constexpr AttachmentKind kKinds[] = {
    {"jpg", "public.jpeg", 10 * kMegabyte},
    {"jpeg", "public.jpeg", 10 * kMegabyte},
    {"png", "public.png", 10 * kMegabyte},
    {"gif", "com.compuserve.gif", 10 * kMegabyte},
    {"aiff", "public.aiff-audio", 5 * kMegabyte},
    {"wav", "com.microsoft.waveform-audio", 5 * kMegabyte},
    {"mp3", "public.mp3", 5 * kMegabyte},
    {"m4a", "com.apple.m4a-audio", 5 * kMegabyte},
    {"mpg", "public.mpeg", 50 * kMegabyte},
    {"mpeg", "public.mpeg", 50 * kMegabyte},
    {"mp4", "public.mpeg-4", 50 * kMegabyte},
    {"avi", "public.avi", 50 * kMegabyte},
};

constexpr const char* kErrorDomain = "UNErrorDomain";
// Codes set on the error for each failing check.
enum : std::int64_t {
  kAttachmentInvalidURL = 100,
  kAttachmentUnrecognizedType = 101,
  kAttachmentInvalidFileSize = 102,
  kAttachmentNotInDataStore = 103,
};

Error attachmentError(std::int64_t code, const char* text) {
  Error error{kErrorDomain, code, {}};
  error.userInfo.set(NSLocalizedDescriptionKey, text);
  return error;
}

}  // namespace

std::optional<UNNotificationAttachment> UNNotificationAttachment::attachment(
    const std::string& identifier, const URL& url, const Dictionary&, Error* error) {
  // `error` may be null; the caller then only gets nullopt.
  auto fail = [&](std::int64_t code, const char* text) {
    if (error) *error = attachmentError(code, text);
    return std::nullopt;
  };
  if (!url.isFileURL()) return fail(kAttachmentInvalidURL, "Invalid attachment file URL");
  std::error_code ec;
  const std::filesystem::path path(url.path());
  // The error_code overload does not throw: a missing path, a directory or an unreadable path all
  // give code 100.
  if (!std::filesystem::is_regular_file(path, ec)) {
    return fail(kAttachmentInvalidURL, "Invalid attachment file URL");
  }
  // Example: "Photo.JPG" yields "jpg", which matches the first row.
  const std::string extension = platform::asciiLowercased(platform::pathExtension(url.path()));
  const AttachmentKind* kind = nullptr;
  for (const auto& candidate : kKinds) {
    if (extension == candidate.extension) kind = &candidate;
  }
  if (!kind) return fail(kAttachmentUnrecognizedType, "Unrecognized attachment file type");
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  // A size equal to the limit passes: a PNG of exactly 10 MiB is accepted, and one byte more gives
  // 102. A failed size read also gives 102.
  if (ec || size > kind->maximumBytes) {
    return fail(kAttachmentInvalidFileSize, "Invalid attachment file size");
  }
  return UNNotificationAttachment(identifier, url, kind->type);
}

// With the current table this is 50 MiB, from the video kinds.
std::uintmax_t UNNotificationAttachment::largestFileSize() {
  std::uintmax_t largest = 0;
  for (const auto& kind : kKinds) largest = std::max(largest, kind.maximumBytes);
  return largest;
}

std::shared_ptr<UNMutableNotificationContent> UNNotificationContent::mutableCopy() const {
  auto content = std::make_shared<UNMutableNotificationContent>();
  // Assigns through the base reference, so only the UNNotificationContent part is copied into the
  // new mutable object.
  static_cast<UNNotificationContent&>(*content) = *this;
  return content;
}

std::shared_ptr<const UNNotificationContent> UNNotificationContent::copy() const {
  return std::make_shared<const UNNotificationContent>(*this);
}

}  // namespace platform
