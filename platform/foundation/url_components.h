// URL components with a percent-encoded query, character sets and percent-encoding.
#pragma once

#include <bitset>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/url.h"

namespace platform {

// A set of ASCII characters that percent-encoding leaves as they are. Immutable value.
class CharacterSet {
 public:
  // Letters, digits and !$&'()*+,-./:;=?@_~ : what a URL query may hold unescaped.
  static CharacterSet urlQueryAllowed();
  // Letters, digits and !$&'()*+,-./:=@_~ : what a URL path may hold unescaped.
  static CharacterSet urlPathAllowed();

  // This set without the characters of `characters`.
  CharacterSet subtracting(std::string_view characters) const;
  bool contains(char c) const {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 128 && members_.test(byte);
  }

 private:
  explicit CharacterSet(std::string_view members);
  CharacterSet() = default;
  std::bitset<128> members_;
};

// `text` with every byte outside `allowed` written as "%" and two upper-case hexadecimal digits,
// so a character outside ASCII becomes the escaped bytes of its UTF-8 form. Never fails.
std::string addingPercentEncoding(std::string_view text, const CharacterSet& withAllowedCharacters);

// The parts of a URL's text, split without resolving against a base URL: everything before the
// query, the percent-encoded query and the fragment. A plain value; not synchronised.
class URLComponents {
 public:
  // The components of `url`; nothing when its text cannot be split.
  static std::optional<URLComponents> fromURL(const URL& url);

  // The query as it stands in the text, without "?"; nothing when the URL has none. An empty
  // query ("http://h/p?") is present and empty.
  const std::optional<std::string>& percentEncodedQuery() const { return query_; }
  // Replaces the query; `query` must already be percent-encoded. Nothing removes it.
  void setPercentEncodedQuery(std::optional<std::string> query) { query_ = std::move(query); }

  // The URL the components make, or nothing when the URL parser rejects the text.
  std::optional<URL> url() const;

 private:
  explicit URLComponents(URL url) : url_(std::move(url)) {}
  URL url_;           // the URL the components were made from
  std::string head_;  // scheme, authority and path
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

}  // namespace platform
