// Header fields, HTTP responses and the data delegate's default answers.
#include <cstdlib>

#include "platform/foundation/text.h"
#include "platform/urlsession/url_session.h"

namespace platform {

namespace {

// Fields a response may have before they are indexed by name.
constexpr std::size_t kIndexedFrom = 32;

}  // namespace

std::optional<std::size_t> HTTPHeaders::find(std::string_view name) const {
  if (!index_.empty()) {
    const auto found = index_.find(asciiLowercased(name));
    return found == index_.end() ? std::nullopt : std::optional<std::size_t>(found->second);
  }
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (equalsIgnoringASCIICase(fields_[i].first, name)) return i;
  }
  return std::nullopt;
}

std::optional<std::string> HTTPHeaders::value(std::string_view name) const {
  const auto at = find(name);
  return at ? std::optional<std::string>(fields_[*at].second) : std::nullopt;
}

void HTTPHeaders::set(std::string_view name, std::string_view value) {
  if (const auto at = find(name)) {
    fields_[*at].second = std::string(value);
    return;
  }
  fields_.emplace_back(std::string(name), std::string(value));
  if (!index_.empty()) {
    index_.emplace(asciiLowercased(name), fields_.size() - 1);
  } else if (fields_.size() >= kIndexedFrom) {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      index_.emplace(asciiLowercased(fields_[i].first), i);
    }
  }
}

namespace {

// The media type of a Content-Type value, in lower case and without parameters.
std::string mediaType(const HTTPHeaders& headers) {
  std::string type = headers.value("Content-Type").value_or("");
  return asciiLowercased(trimmingASCIIWhitespace(std::string_view(type).substr(0, type.find(';'))));
}

// The announced body length, or -1 when there is none or it is not a plain number.
long long announcedLength(const HTTPHeaders& headers) {
  auto length = headers.value("Content-Length");
  if (!length) return -1;
  char* end = nullptr;
  const long long n = std::strtoll(length->c_str(), &end, 10);
  return end && *end == '\0' ? n : -1;
}

}  // namespace

HTTPURLResponse::HTTPURLResponse(URL url, int statusCode, HTTPHeaders headers)
    : URLResponse(std::move(url), mediaType(headers), announcedLength(headers)),
      statusCode_(statusCode),
      headers_(std::move(headers)) {}

void URLSessionDataDelegate::didReceiveResponse(
    URLSession&, URLSessionDataTask&, const URLResponsePtr&,
    std::function<void(URLSessionResponseDisposition)> completionHandler) {
  completionHandler(URLSessionResponseDisposition::allow);
}
void URLSessionDataDelegate::didReceiveData(URLSession&, URLSessionDataTask&, const Data&) {}
void URLSessionDataDelegate::didFinishCollectingMetrics(
    URLSession&, URLSessionDataTask&, const std::shared_ptr<const URLSessionTaskMetrics>&) {}
void URLSessionDataDelegate::didCompleteWithError(URLSession&, URLSessionDataTask&,
                                                  const std::optional<Error>&) {}

}  // namespace platform
