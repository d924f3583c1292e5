// URL components with a percent-encoded query, character sets and percent-encoding.
#pragma once

#include <bitset>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// `text` with each "%" and two hexadecimal digits replaced by that byte; nothing when an escape is
// malformed or the bytes are not UTF-8 text.
std::optional<std::string> removingPercentEncoding(std::string_view text);

// One name, with or without a value, of a URL's query. A plain value.
struct URLQueryItem {
  std::string name;
  std::optional<std::string> value;  // nothing for a bare name ("a" in "a&b=1")
  friend bool operator==(const URLQueryItem&, const URLQueryItem&) = default;
};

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

  // The query split at "&" into items in their order: "name=value" (split at the first "=", the
  // value possibly empty) or a bare "name" without a value; an empty segment is an item with an
  // empty name. Names and values are percent-decoded; a value that does not decode to UTF-8 text
  // counts as absent, a name that does not stays as written. Nothing without a query; an empty
  // query gives no items.
  std::optional<std::vector<URLQueryItem>> queryItems() const;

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
