// Small text helpers the whole project shares: UTF-8 validation and repair, hexadecimal digits,
// ASCII case and whitespace. Plain functions of their arguments, safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Whether `text` is well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing beyond U+10FFFF. Fast for ASCII, which it settles eight bytes at a time.
bool isValidUTF8(std::string_view text) noexcept;

// `text` with every byte that does not begin a well-formed UTF-8 sequence replaced by U+FFFD
// (EF BF BD); well-formed text comes back as it is.
std::string repairedUTF8(std::string_view text);

enum class HexCase { lower, upper };

// Appends the two hexadecimal digits of `byte`, high digit first.
inline void appendHexByte(std::string& out, std::uint8_t byte, HexCase letters = HexCase::lower) {
  const char* digits = letters == HexCase::lower ? "0123456789abcdef" : "0123456789ABCDEF";
  out += digits[byte >> 4];
  out += digits[byte & 0xf];
}

// The bytes as hexadecimal text, two digits per byte and no separators ("0aff").
std::string hexString(std::span<const std::uint8_t> bytes, HexCase letters = HexCase::lower);
// The same for the bytes of a string.
std::string hexString(std::string_view bytes, HexCase letters = HexCase::lower);

// The value of the hexadecimal digit `c` (0-9, a-f, A-F), or -1 for any other character.
constexpr int hexDigitValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `c` in lower case when it is an ASCII capital letter, else `c` itself (whatever the locale).
constexpr char asciiLower(char c) noexcept { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }
// `c` in upper case when it is an ASCII small letter, else `c` itself (whatever the locale).
constexpr char asciiUpper(char c) noexcept { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// `text` with its ASCII letters in lower case; every other byte as it is.
std::string asciiLowercased(std::string_view text);
// `text` with its ASCII letters in upper case; every other byte as it is.
std::string asciiUppercased(std::string_view text);
// Whether `a` and `b` are equal when ASCII letters are compared without regard to case.
bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) noexcept;

// `text` without the ASCII white space (space, tab, line feed, vertical tab, form feed, carriage
// return) at either end; a view into `text`.
std::string_view trimmingASCIIWhitespace(std::string_view text) noexcept;

}  // namespace platform
