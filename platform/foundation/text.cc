/*
 * Plain byte-level text functions. UTF-8 checking and repair lean on simdjson's validator, and hex
 * output goes through appendHexByte. The case and whitespace helpers touch only ASCII bytes, so
 * multibyte UTF-8 sequences pass through them unchanged.
 */
#include "platform/foundation/text.h"

#include <simdjson.h>

#include <algorithm>
#include <cstring>

namespace platform {

bool isValidUTF8(std::string_view text) noexcept {
  // Most texts are short and ASCII: those are settled here, eight bytes at a time, without a call
  // into simdjson's validator.
  std::size_t i = 0;
  for (std::uint64_t word; i + 8 <= text.size(); i += 8) {
    std::memcpy(&word, text.data() + i, 8);
    // On the first word with a non-ASCII byte, the whole text from its start goes to the
    // validator, including the ASCII prefix already seen.
    if (word & 0x8080808080808080ULL) return simdjson::validate_utf8(text.data(), text.size());
  }
  // The last zero to seven bytes are checked one at a time; an empty text is valid.
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) {
      return simdjson::validate_utf8(text.data(), text.size());
    }
  }
  return true;
}

std::string repairedUTF8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The sequence length comes from the lead byte. It is 0 for continuation bytes (80-BF), C0, C1
    // and F5-FF, which never lead a well-formed sequence.
    const std::size_t length = lead < 0x80                    ? 1
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    // The validator catches the remaining faults of a candidate: bad continuation bytes, overlong
    // three- and four-byte forms, surrogates and values beyond U+10FFFF.
    if (length > 0 && i + length <= text.size() &&
        simdjson::validate_utf8(text.data() + i, length)) {
      out.append(text, i, length);
      i += length;
    } else {
      out += "\xEF\xBF\xBD";
      // Only one byte is replaced, and the scan resumes at the next. For example, "a\xE2\x82" (cut
      // short) becomes "a" plus two U+FFFD, one for E2 and one for 82.
      ++i;
    }
  }
  return out;
}

std::string hexString(std::span<const std::uint8_t> bytes, HexCase letters) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) appendHexByte(out, byte, letters);
  return out;
}

std::string hexString(std::string_view bytes, HexCase letters) {
  return hexString(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                   letters);
}

std::string asciiLowercased(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), asciiLower);
  return out;
}

std::string asciiUppercased(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), asciiUpper);
  return out;
}

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return asciiLower(x) == asciiLower(y);
         });
}

std::string_view trimmingASCIIWhitespace(std::string_view text) noexcept {
  constexpr std::string_view kWhitespace = " \t\n\v\f\r";
  const std::size_t first = text.find_first_not_of(kWhitespace);
  // For an empty or all-white-space text, the result is an empty view that does not point into
  // text.
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kWhitespace);
  // Example: "  ab \n" has first 2 and last 3, giving "ab".
  return text.substr(first, last - first + 1);
}

}  // namespace platform
