#include "platform/foundation/url.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "platform/foundation/url_components.h"

namespace platform {

namespace {

struct UrlHandleDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

std::optional<std::string> part(CURLU* handle, CURLUPart which) {
  char* value = nullptr;
  if (curl_url_get(handle, which, &value, 0) != CURLUE_OK || value == nullptr) return std::nullopt;
  std::string result(value);
  curl_free(value);
  return result;
}

// Whether a "/"-separated segment of `path` is "." or "..".
bool hasDotSegment(std::string_view path) {
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    if (segment == "." || segment == "..") return true;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return false;
}

}  // namespace

std::optional<URL> URL::string(std::string_view text) {
  // A NUL would end the text for the parser while the URL kept all of it: what is fetched and
  // what the URL says would differ.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  std::unique_ptr<CURLU, UrlHandleDeleter> handle(curl_url());
  if (!handle) return std::nullopt;
  const std::string owned(text);
  if (curl_url_set(handle.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
      CURLUE_OK) {
    return std::nullopt;
  }
  URL url;
  url.text_ = owned;
  url.scheme_ = part(handle.get(), CURLUPART_SCHEME).value_or("");
  url.host_ = part(handle.get(), CURLUPART_HOST).value_or("");
  url.path_ = part(handle.get(), CURLUPART_PATH).value_or("");
  url.query_ = part(handle.get(), CURLUPART_QUERY);
  if (auto port = part(handle.get(), CURLUPART_PORT)) url.port_ = std::stoi(*port);
  return url;
}

URL URL::fileURLWithPath(std::string_view path) {
  URL url;
  url.scheme_ = "file";
  url.path_ = std::string(path);
  url.text_ = "file://" + url.path_;
  return url;
}

std::string URL::lastPathComponent() const { return platform::lastPathComponent(path_); }
std::string URL::pathExtension() const { return platform::pathExtension(path_); }

URL URL::appendingPathComponent(std::string_view component) const {
  if (isFileURL()) {
    // File URLs keep the plain filesystem path in their text.
    URL url = *this;
    std::string suffix = (path_.empty() || path_.back() != '/') ? "/" : "";
    suffix += component;
    url.path_ += suffix;
    url.text_ += suffix;
    return url;
  }
  // The component goes between the path and any query or fragment, with the characters a path
  // cannot hold percent-encoded (so a "?" in it does not start a query); its own "/" stay. The
  // result needs no new parse: only the path grows, by characters a path may hold.
  const std::string component_ = addingPercentEncoding(component, CharacterSet::urlPathAllowed());
  const bool leadingSlash = !component.empty() && component.front() == '/';
  const std::size_t pathEnd = std::min(text_.find('?'), text_.find('#'));
  std::string head = text_.substr(0, pathEnd);
  if ((head.empty() || head.back() != '/') && !leadingSlash) head += '/';
  head += component_;
  if (pathEnd != std::string::npos) head.append(text_, pathEnd, std::string::npos);
  // Dot segments and a path that starts with "//" mean something else once parsed (a segment
  // removed, an authority): parse the new text, so the parts are what a fetch of the text uses.
  if (leadingSlash || hasDotSegment(component)) {
    if (auto parsed = URL::string(head)) return *parsed;
  }
  URL url = *this;
  url.text_ = std::move(head);
  if ((url.path_.empty() || url.path_.back() != '/') && !leadingSlash) url.path_ += '/';
  url.path_ += component_;
  return url;
}

std::string lastPathComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || path.size() == 1) return std::string(path);
  return std::string(path.substr(slash + 1));
}

std::string pathExtension(std::string_view path) {
  std::string last = lastPathComponent(path);
  std::size_t dot = last.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  return last.substr(dot + 1);
}

std::string appendingPathExtension(std::string_view path, std::string_view extension) {
  std::string result(path);
  if (!extension.empty()) {
    result += '.';
    result += extension;
  }
  return result;
}

}  // namespace platform
