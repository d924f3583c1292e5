// URLs: parsed by RFC 3986 (uriparser), kept with their original text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// An absolute URL. Immutable value; safe to share between threads.
class URL {
 public:
  // Parses `text`; returns nothing when the URL parser rejects it (no scheme, blanks, bad host...).
  static std::optional<URL> string(std::string_view text);
  // A file URL for an absolute filesystem path.
  static URL fileURLWithPath(std::string_view path);

  // The text the URL was made from.
  const std::string& absoluteString() const { return text_; }
  const std::string& scheme() const { return scheme_; }
  const std::string& host() const { return host_; }
  // The percent-encoded path ("/" when empty for hierarchical URLs); for file URLs the file path.
  const std::string& path() const { return path_; }
  // The percent-encoded query without "?", or nothing.
  const std::optional<std::string>& query() const { return query_; }
  std::optional<int> port() const { return port_; }
  bool isFileURL() const { return scheme_ == "file"; }

  std::string lastPathComponent() const;
  std::string pathExtension() const;
  // A URL with `component` appended to the path (one "/" between).
  URL appendingPathComponent(std::string_view component) const;

  friend bool operator==(const URL& a, const URL& b) { return a.text_ == b.text_; }

 private:
  friend class URLComponents;
  URL() = default;
  std::string text_, scheme_, host_, path_;
  std::optional<std::string> query_;
  std::optional<int> port_;
};

// Path helpers with the platform's text rules. The last component ignores trailing slashes;
// the extension is what follows its last dot ("" when there is none or the dot leads).
std::string lastPathComponent(std::string_view path);
std::string pathExtension(std::string_view path);
// `path` + "." + `extension`; `path` unchanged when the extension is empty.
std::string appendingPathExtension(std::string_view path, std::string_view extension);

}  // namespace platform
