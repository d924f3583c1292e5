#include "platform/foundation/url_components.h"

namespace platform {

namespace {

constexpr std::string_view kAlphanumerics =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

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

std::string addingPercentEncoding(std::string_view text, const CharacterSet& withAllowedCharacters) {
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
  URLComponents components;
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
  if (query_) {
    text += '?';
    text += *query_;
  }
  if (fragment_) {
    text += '#';
    text += *fragment_;
  }
  return URL::string(text);
}

}  // namespace platform
