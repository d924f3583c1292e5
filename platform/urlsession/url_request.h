// A URL request and the responses a URL session reports.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/foundation/url.h"
#include "platform/foundation/value.h"

namespace platform {

enum class URLRequestCachePolicy {
  useProtocolCachePolicy = 0,
  reloadIgnoringLocalCacheData = 1,
  returnCacheDataElseLoad = 2,
  returnCacheDataDontLoad = 3,
};

// HTTP header fields in the order they were set; names compare without regard to case. A plain
// value: concurrent reads are safe, a change needs the only reference.
class HTTPHeaders {
 public:
  // The value of `name`, or nothing.
  std::optional<std::string> value(std::string_view name) const;
  // Sets `name` to `value`, replacing an existing field of that name.
  void set(std::string_view name, std::string_view value);
  bool empty() const { return fields_.empty(); }
  auto begin() const { return fields_.begin(); }
  auto end() const { return fields_.end(); }

 private:
  // The position of the field named `name` in fields_, or nothing.
  std::optional<std::size_t> find(std::string_view name) const;

  std::vector<std::pair<std::string, std::string>> fields_;
  // The position of each field by its name in lower case, kept once the fields are many: a few
  // are searched in place, but a peer that sends tens of thousands would otherwise cost a search
  // of all of them for every line.
  std::unordered_map<std::string, std::size_t> index_;
};

// One request. A plain value; copy it to hand it to another thread.
//
// A session sends exactly the request built: its method, its own header fields and its body. It
// adds only Host, the body's framing (Content-Length) and, unless the request sets them, Accept
// ("*/*") and Accept-Encoding (the encodings it decodes); the session's httpAdditionalHeaders
// fill in fields the request does not set. It never adds a Content-Type. A request that cannot go
// out as built ends its task with an error before anything is sent:
//   - a GET or HEAD with a body that is not empty: NSURLErrorDataLengthExceedsMaximum, as the
//     phone's URL loading refuses it (the method is never changed to carry the body; an empty
//     body is no body);
//   - a CR, LF or NUL in the method or in a header field's name or value, which would end the
//     line and start another: NSURLErrorBadURL.
// Both errors say why in their NSDebugDescription. A request whose method is not idempotent
// (anything but GET, HEAD, OPTIONS, TRACE, PUT and DELETE) goes out at most once: when its
// connection closes before an answer, also a kept-alive one, the task fails with
// NSURLErrorNetworkConnectionLost rather than sending it again on a new connection.
struct URLRequest {
  explicit URLRequest(
      URL url, URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::useProtocolCachePolicy,
      double timeoutInterval = 60)
      : url(std::move(url)), cachePolicy(cachePolicy), timeoutInterval(timeoutInterval) {}

  URL url;
  URLRequestCachePolicy cachePolicy;
  // Seconds the transfer may go without sending or receiving anything (connecting included)
  // before it fails with NSURLErrorTimedOut, kept to within a few milliseconds; data arriving
  // more often keeps it alive however long it takes. The session's timeoutIntervalForRequest
  // applies when shorter; a value that is not positive sets no limit of its own.
  double timeoutInterval;
  std::string httpMethod = "GET";
  HTTPHeaders allHTTPHeaderFields;
  std::optional<Data> httpBody;
  // The longest body this request may receive, in bytes; nothing for no limit. A response that
  // announces a longer body, or sends one, ends the task with NSURLErrorDataLengthExceedsMaximum
  // before more of it is kept: the guard against a server that sends without end.
  std::optional<std::int64_t> bodyLengthLimit;

  std::optional<std::string> value(std::string_view field) const {
    return allHTTPHeaderFields.value(field);
  }
  void setValue(std::string_view value, std::string_view field) {
    allHTTPHeaderFields.set(field, value);
  }
};

// What a server answered. Immutable; shared between threads as shared_ptr<const URLResponse>.
class URLResponse {
 public:
  URLResponse(URL url, std::string mimeType, std::int64_t expectedContentLength)
      : url_(std::move(url)),
        mimeType_(std::move(mimeType)),
        expectedContentLength_(expectedContentLength) {}
  virtual ~URLResponse() = default;

  const URL& url() const { return url_; }
  const std::string& mimeType() const { return mimeType_; }
  // The announced body length, or -1 when unknown.
  std::int64_t expectedContentLength() const { return expectedContentLength_; }

 private:
  URL url_;
  std::string mimeType_;
  std::int64_t expectedContentLength_;
};

// An HTTP response: a status code and header fields.
class HTTPURLResponse final : public URLResponse {
 public:
  HTTPURLResponse(URL url, int statusCode, HTTPHeaders headers);
  int statusCode() const { return statusCode_; }
  const HTTPHeaders& allHeaderFields() const { return headers_; }
  std::optional<std::string> value(std::string_view field) const { return headers_.value(field); }

 private:
  int statusCode_;
  HTTPHeaders headers_;
};

using URLResponsePtr = std::shared_ptr<const URLResponse>;

// The response as an HTTP response, or nullptr when it is none.
inline const HTTPURLResponse* asHTTPResponse(const URLResponsePtr& response) {
  return dynamic_cast<const HTTPURLResponse*>(response.get());
}

}  // namespace platform
