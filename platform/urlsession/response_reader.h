// Reading the responses of one URL session transfer as libcurl hands them over.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/foundation/value.h"
#include "platform/urlsession/download_file.h"
#include "platform/urlsession/url_request.h"

namespace platform {

// The most header bytes one response may carry before the task fails as a bad response.
inline constexpr std::size_t kMaximumHeaderBytes = 256 * 1024;

// The response of a transfer's current request, read line by line and piece by piece: its status
// line and header fields, where its header block ends, and its body, kept in memory or in a
// download file, against the request's length limit. Interim (1xx) responses are read and dropped.
// One transfer's, on its session's worker thread only.
class ResponseReader {
 public:
  // What a header line was.
  enum class HeaderLine {
    kept,        // a status line or a field of the block being read
    interimEnd,  // the end of an interim response's block: the final response follows
    finalEnd,    // the end of the final response's block: status() and headers() are complete
    tooLong,     // the block passed kMaximumHeaderBytes
  };
  // What a piece of the body came to.
  enum class BodyPiece {
    take,       // part of the task's body, counted: keep it (keep()) or pass it on
    skip,       // part of a redirect's body, which is not the task's
    overLimit,  // past the request's body length limit
  };

  // Where the body goes: `file` for a download task, else memory.
  explicit ResponseReader(std::unique_ptr<DownloadFile> file = nullptr) : file_(std::move(file)) {}

  // Starts reading the response to a new request (the next hop of a redirect).
  void restart();

  HeaderLine readHeaderLine(std::string_view line);
  // Judges a piece of `length` body bytes of the current response against `limit`.
  BodyPiece readBody(std::size_t length, const std::optional<std::int64_t>& limit);
  // Keeps a piece taken by readBody(); false when the download file cannot take it.
  bool keep(const char* data, std::size_t length);

  int status() const { return status_; }
  const HTTPHeaders& headers() const { return headers_; }
  // Whether the final response's block is complete.
  bool headersComplete() const { return headersComplete_; }
  // Whether the final response redirects (a 301, 302, 303, 307 or 308 naming a Location): its
  // body is skipped and the redirect policy decides what comes next.
  bool redirects() const { return redirects_; }
  // Whether a body follows the final response's block: not for a HEAD request, a 204 or a 304,
  // which announce the length of a body they never carry.
  bool bodyFollows(std::string_view method) const;
  // Whether an announced body of `length` bytes (-1: none announced) passes `limit`.
  static bool exceeds(std::int64_t length, const std::optional<std::int64_t>& limit) {
    return limit && length > *limit;
  }

  // The final response's fields, taken out.
  HTTPHeaders takeHeaders() { return std::move(headers_); }
  // The body kept in memory, taken out.
  Data takeBody() { return std::move(body_); }
  // The download file, taken out.
  std::unique_ptr<DownloadFile> takeFile() { return std::move(file_); }

 private:
  int status_ = 0;
  HTTPHeaders headers_;
  bool headersComplete_ = false;
  bool redirects_ = false;
  std::size_t headerBytes_ = 0;  // of the block being read
  std::int64_t received_ = 0;    // body bytes of the final response so far
  Data body_;
  std::unique_ptr<DownloadFile> file_;
};

}  // namespace platform
