#include "platform/foundation/url_components.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

constexpr std::string_view kAlphanumerics =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Whether `text` holds only what a URL query may: unreserved and sub-delimiter characters,
// ":", "@", "/", "?" and well-formed percent escapes.
bool isQueryText(std::string_view text) {
  static const std::string_view kAllowed = "-._~!$&'()*+,;=:@/?";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (std::isalnum(static_cast<unsigned char>(c)) || kAllowed.find(c) != std::string_view::npos) {
      continue;
    }
    if (c == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      i += 2;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

CharacterSet::CharacterSet(std::string_view members) {
  for (char c : kAlphanumerics) members_.set(static_cast<unsigned char>(c));
  for (char c : members) members_.set(static_cast<unsigned char>(c));
}

CharacterSet CharacterSet::urlQueryAllowed() {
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
    if (byte < 128) result.members_.reset(byte);
  }
  return result;
}

std::string addingPercentEncoding(std::string_view text,
                                  const CharacterSet& withAllowedCharacters) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (char c : text) {
    if (withAllowedCharacters.contains(c)) {
      out += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    }
  }
  return out;
}

std::optional<URLComponents> URLComponents::fromURL(const URL& url) {
  const std::string& text = url.absoluteString();
  // The authority and path never hold "?" or "#", so the first of each starts query and fragment.
  const std::size_t hash = text.find('#');
  const std::size_t question = text.find('?');
  URLComponents components(url);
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
  URL url = url_;
  url.text_ = std::move(text);
  url.query_ = query_;
  return url;
}

}  // namespace platform
