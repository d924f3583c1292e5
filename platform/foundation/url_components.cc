/*
 * Provides percent-encoding with byte-indexed character sets, and URLComponents, which splits a
 * URL's text into the head before "?" and "#", the query and the fragment. queryItems decodes the
 * query's name=value pairs. url() joins the parts back together. When the query holds only what a
 * query may, url() gives the URL it was made from the new text and query instead of parsing again.
 * Decoding escapes requires every escape to be well formed and the result to be UTF-8 text.
 */
#include "platform/foundation/url_components.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/foundation/json.h"
#include "platform/foundation/text.h"

namespace platform {

namespace {

constexpr std::string_view kAlphanumerics =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// What a URL query may hold unescaped: unreserved and sub-delimiter characters, ":", "@", "/" and
// "?", as a table indexed by byte.
constexpr auto kQueryCharacters = [] {
  // Built at compile time; every byte not set here, including all bytes from 0x80 up, is false.
  std::array<bool, 256> table{};
  for (char c : kAlphanumerics) table[static_cast<unsigned char>(c)] = true;
  for (char c : std::string_view("-._~!$&'()*+,;=:@/?"))
    table[static_cast<unsigned char>(c)] = true;
  return table;
}();

// Whether `text` holds only what a URL query may: those characters and well-formed percent
// escapes.
bool isQueryText(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (kQueryCharacters[c]) continue;
    // A "%" counts only with two hex digits after it, so "%4" at the end or "%zz" makes the text
    // fail.
    if (c == '%' && i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 &&
        hexDigitValue(text[i + 2]) >= 0) {
      i += 2;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

CharacterSet::CharacterSet(std::string_view members) {
  // Letters and digits belong to every set; members_ is indexed by byte value.
  for (char c : kAlphanumerics) members_.set(static_cast<unsigned char>(c));
  for (char c : members) members_.set(static_cast<unsigned char>(c));
}

CharacterSet CharacterSet::urlQueryAllowed() {
  // Built once on first use and returned as a copy. Unlike the path set, it admits ";" and "?".
  static const CharacterSet set("!$&'()*+,-./:;=?@_~");
  return set;
}

CharacterSet CharacterSet::urlPathAllowed() {
  static const CharacterSet set("!$&'()*+,-./:=@_~");
  return set;
}

CharacterSet CharacterSet::subtracting(std::string_view characters) const {
  CharacterSet result = *this;
  for (char c : characters) {
    const auto byte = static_cast<unsigned char>(c);
    // Only ASCII characters are removed; bytes from 0x80 up are skipped.
    if (byte < 128) result.members_.reset(byte);
  }
  return result;
}

std::string addingPercentEncoding(std::string_view text,
                                  const CharacterSet& withAllowedCharacters) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  // Runs of allowed characters are copied whole; each other byte is escaped.
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (withAllowedCharacters.contains(text[i])) continue;
    // Example with the path set: "a b?" becomes "a%20b%3F", each escape written with capital hex
    // digits.
    out.append(text, runStart, i - runStart);
    out += '%';
    appendHexByte(out, static_cast<std::uint8_t>(text[i]), HexCase::upper);
    runStart = i + 1;
  }
  // Appends the run after the last escaped byte, or the whole text when nothing was escaped.
  out.append(text, runStart, std::string_view::npos);
  return out;
}

std::optional<std::string> removingPercentEncoding(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A "%" without two hex digits after it makes the whole result nothing, as in "100%" or "%4G".
    if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      return std::nullopt;
    }
    // Each escape becomes one byte, so "%E2%82%AC" yields the three bytes of U+20AC; a "+" stays
    // "+".
    out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
    i += 2;
  }
  // The decoded bytes must form UTF-8 text, so "%FF" on its own is rejected.
  if (!JSONSerialization::hasOnlyUTF8Text(Value(out))) return std::nullopt;
  return out;
}

std::optional<std::vector<URLQueryItem>> URLComponents::queryItems() const {
  if (!query_) return std::nullopt;
  std::vector<URLQueryItem> items;
  // An empty query ("?" with nothing after it) has no items, while a URL with no query at all
  // gives nothing.
  if (query_->empty()) return items;
  std::size_t start = 0;
  while (true) {
    // Example: "a=1&b&c=%41" gives a="1", b with no value and c="A"; a trailing "&" adds one item
    // with an empty name.
    const std::size_t end = std::min(query_->find('&', start), query_->size());
    const std::string_view segment = std::string_view(*query_).substr(start, end - start);
    const std::size_t equals = segment.find('=');
    const std::string_view name = segment.substr(0, equals);
    // A name whose escapes do not decode is kept as written. A value that does not decode becomes
    // nothing, just like the value of a name without "=".
    URLQueryItem item{removingPercentEncoding(name).value_or(std::string(name)), std::nullopt};
    if (equals != std::string_view::npos) {
      item.value = removingPercentEncoding(segment.substr(equals + 1));
    }
    items.push_back(std::move(item));
    if (end == query_->size()) break;
    start = end + 1;
  }
  return items;
}

std::optional<URLComponents> URLComponents::fromURL(const URL& url) {
  const std::string& text = url.absoluteString();
  // The authority and path never hold "?" or "#", so the first of each starts query and fragment.
  const std::size_t hash = text.find('#');
  const std::size_t question = text.find('?');
  URLComponents components(url);
  // The fragment runs from the first "#" to the end, so a "?" after it belongs to the fragment.
  if (hash != std::string::npos) components.fragment_ = text.substr(hash + 1);
  const std::size_t headEnd = std::min(hash, question);
  components.head_ = text.substr(0, headEnd);
  if (question != std::string::npos && question < hash) {
    const std::size_t queryEnd = hash == std::string::npos ? text.size() : hash;
    components.query_ = text.substr(question + 1, queryEnd - question - 1);
  }
  if (components.head_.empty()) return std::nullopt;
  return components;
}

std::optional<URL> URLComponents::url() const {
  std::string text = head_;
  // Only the query may have changed: a query of characters a query may hold needs no new parse.
  const bool plainQuery = !query_ || (!query_->empty() && isQueryText(*query_));
  if (query_) {
    text += '?';
    text += *query_;
  }
  if (fragment_) {
    text += '#';
    text += *fragment_;
  }
  if (!plainQuery) return URL::string(text);
  // URLComponents is a friend of URL, so it can set text_ and query_ on a copy of the URL it was
  // made from; the scheme, host, port and path stay as they were parsed.
  URL url = url_;
  url.text_ = std::move(text);
  url.query_ = query_;
  return url;
}

}  // namespace platform
