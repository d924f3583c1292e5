#include "platform/foundation/url.h"

#include <uriparser/Uri.h>

#include <algorithm>
#include <memory>

#include "platform/foundation/text.h"
#include "platform/foundation/url_components.h"

namespace platform {

namespace {

// Frees what the parser allocated for one URI.
struct ParsedURI {
  UriUriA uri{};
  ~ParsedURI() { uriFreeUriMembersA(&uri); }
};

std::string text(const UriTextRangeA& range) {
  return range.first ? std::string(range.first, range.afterLast) : std::string();
}

// RFC 3986's remove_dot_segments: "/a/./b/../c" is "/a/c".
std::string removeDotSegments(std::string_view input) {
  std::string output;
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.remove_prefix(3);
    } else if (input.starts_with("./")) {
      input.remove_prefix(2);
    } else if (input.starts_with("/./")) {
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../") || input == "/..") {
      input = input.size() == 3 ? std::string_view("/") : input.substr(3);
      const std::size_t slash = output.rfind('/');
      output.erase(slash == std::string::npos ? 0 : slash);
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      const std::size_t next = input.find('/', input.front() == '/' ? 1 : 0);
      output.append(input.substr(0, next));
      input = next == std::string_view::npos ? std::string_view{} : input.substr(next);
    }
  }
  return output;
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
  // A NUL would end the text for a C parser while the URL kept all of it: what is fetched and
  // what the URL says would differ.
  if (text.empty() || text.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string owned(text);
  ParsedURI parsed;
  const char* errorAt = nullptr;
  if (uriParseSingleUriExA(&parsed.uri, owned.data(), owned.data() + owned.size(), &errorAt) !=
      URI_SUCCESS) {
    return std::nullopt;
  }
  const UriUriA& uri = parsed.uri;
  if (!uri.scheme.first) return std::nullopt;  // a relative reference is no URL on its own

  URL url;
  url.text_ = owned;
  url.scheme_ = platform::text(uri.scheme);
  url.scheme_ = asciiLowercased(url.scheme_);
  const bool hasAuthority = uri.hostText.first != nullptr;
  url.host_ = platform::text(uri.hostText);
  if (uri.hostData.ip6 || uri.hostData.ipFuture.first) url.host_ = "[" + url.host_ + "]";
  const bool web = url.scheme_ == "http" || url.scheme_ == "https";
  if (web && url.host_.empty()) return std::nullopt;  // nothing to connect to
  if (url.scheme_ == "file" && url.host_ == "localhost") url.host_.clear();
  if (uri.portText.first && uri.portText.first != uri.portText.afterLast) {
    const std::string port = platform::text(uri.portText);
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), ::isdigit)) return std::nullopt;
    const int number = std::stoi(port);
    if (number > 65535) return std::nullopt;
    url.port_ = number;
  }

  std::string path = (hasAuthority && uri.pathHead) || uri.absolutePath ? "/" : "";
  for (const UriPathSegmentA* segment = uri.pathHead; segment; segment = segment->next) {
    if (segment != uri.pathHead) path += '/';
    path += platform::text(segment->text);
  }
  path = removeDotSegments(path);
  if (path.empty() && hasAuthority) path = "/";
  url.path_ = std::move(path);
  if (uri.query.first) url.query_ = platform::text(uri.query);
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
  // The text's own dot segments were removed from path_ but stay in the text, where they may
  // take the new component's place ("vt:." + "x" reads "vt:./x", path "x"). Every path segment
  // starts after the scheme's ":" or a "/", so looking from the ":" on finds them all.
  const std::size_t afterScheme = head.find(':') + 1;
  const bool dottedBase = hasDotSegment(std::string_view(head).substr(afterScheme));
  const bool hasAuthority = head.compare(afterScheme, 2, "//") == 0;
  // The path as the text holds it: after the authority, which its "//" starts and a "/" ends.
  const std::string_view rawPath = std::string_view(head).substr(
      hasAuthority ? std::min(head.find('/', afterScheme + 2), head.size()) : afterScheme);
  if ((rawPath.empty() || rawPath.back() != '/') && !leadingSlash) head += '/';
  head += component_;
  // Without an authority a path must not begin with "//", or it would read as one ("v:/" + "/h"
  // is no "v://h"): "/." before it keeps it a path.
  if (!hasAuthority && head.compare(afterScheme, 2, "//") == 0) head.insert(afterScheme, "/.");
  if (pathEnd != std::string::npos) head.append(text_, pathEnd, std::string::npos);
  // Dot segments and a path that starts with "//" mean something else once parsed (a segment
  // removed, an authority): parse the new text, so the parts are what a fetch of the text uses.
  if (leadingSlash || dottedBase || hasDotSegment(component)) {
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
