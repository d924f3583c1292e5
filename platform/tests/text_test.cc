// The shared text helpers: UTF-8 validation and repair, hexadecimal digits, ASCII case and
// whitespace.
#include "platform/foundation/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Inputs longer than sixteen ASCII bytes put the non-ASCII part after the first eight-byte words,
// so both the word-at-a-time path and the byte path are checked, each for acceptance and for
// rejection.
TEST(Text, UTF8ValidityOnEitherSideOfTheASCIIFastPath) {
  const std::string ascii16 = "0123456789abcdef";
  // The s suffix keeps the embedded NUL in the std::string; a plain char pointer would end the
  // text at it.
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"plain", true},
      {ascii16 + ascii16, true},
      {"caf\xC3\xA9", true},
      {"\xE6\xAF\x8F\xE6\x97\xA5", true},  // 每日
      {"\xF0\x9F\x98\x80", true},          // U+1F600
      {"\xF4\x8F\xBF\xBF", true},          // U+10FFFF
      {"\xC0\xAF", false},                 // overlong "/"
      {"\xE0\x80\xAF", false},             // overlong, three bytes
      {"\xED\xA0\x80", false},             // a surrogate
      {"\xF4\x90\x80\x80", false},         // past U+10FFFF
      {"\x80", false},                     // a stray continuation byte
      {"\xC3", false},                     // cut short
      {"\xE6\xAF", false},                 // cut short, three bytes
      {"\xFF", false},                     // never in UTF-8
      {ascii16 + "\xC3\xA9", true},        // past the first eight-byte words
      {ascii16 + "\xC3", false},           // the same, cut short
      {ascii16 + "12345678\xED\xA0\x80" + ascii16, false},
      {"nul\0inside"s, true},
  };
  for (const auto& [text, valid] : cases) {
    // PrintToString escapes the bytes, so a failing case is shown as readable text rather than raw
    // invalid UTF-8.
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(platform::isValidUTF8(text), valid);
    // Repair leaves valid text as it is and makes any text valid.
    const std::string repaired = platform::repairedUTF8(text);
    EXPECT_TRUE(platform::isValidUTF8(repaired));
    if (valid) {
      EXPECT_EQ(repaired, text);
    }
  }
}

// A byte that starts no complete, allowed sequence becomes one replacement character and the scan
// resumes at the next byte, so the three-byte surrogate yields three replacements and the
// cut-short "\xE6\xAF" yields two before "!".
TEST(Text, RepairReplacesEachByteThatBeginsNoSequence) {
  const char* kReplacement = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"a\x80z", "a"s + kReplacement + "z"},
      {"\xC3", kReplacement},
      {"\xE6\xAF!", kReplacement + std::string(kReplacement) + "!"},
      {"\xED\xA0\x80", std::string(kReplacement) + kReplacement + kReplacement},
      {"\xC3\xA9\xFF\xC3\xA9", "\xC3\xA9"s + kReplacement + "\xC3\xA9"},
  };
  for (const auto& [text, repaired] : cases) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(platform::repairedUTF8(text), repaired);
  }
}

TEST(Text, HexadecimalDigits) {
  // Two digits per byte with leading zeros kept, so 0x0a gives "0a" and the output is always twice
  // the input length.
  const std::vector<std::uint8_t> bytes{0x00, 0x0a, 0x7f, 0x80, 0xff};
  EXPECT_EQ(platform::hexString(bytes), "000a7f80ff");
  EXPECT_EQ(platform::hexString(bytes, platform::HexCase::upper), "000A7F80FF");
  EXPECT_EQ(platform::hexString(std::string_view("\x01\xfe", 2)), "01fe");
  EXPECT_EQ(platform::hexString(std::vector<std::uint8_t>{}), "");
  std::string out = "%";
  // appendHexByte adds to the end of an existing string instead of building a new one; here it
  // yields a percent-escape.
  platform::appendHexByte(out, 0x2f, platform::HexCase::upper);
  EXPECT_EQ(out, "%2F");

  // Every byte value 0 to 255 is checked against a reference mapping: '0'-'9' give 0-9, 'a'-'f'
  // and 'A'-'F' give 10-15, and all others, including bytes above 127 that are negative as char,
  // give -1.
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    const int expected = c >= '0' && c <= '9'   ? c - '0'
                         : c >= 'a' && c <= 'f' ? c - 'a' + 10
                         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                : -1;
    EXPECT_EQ(platform::hexDigitValue(ch), expected) << "byte " << c;
  }
}

TEST(Text, ASCIICaseLeavesEveryOtherByte) {
  // Only A-Z and a-z change; the bytes of UTF-8 letters such as Ä stay as they are.
  EXPECT_EQ(platform::asciiLowercased("Content-Type: ÄB"), "content-type: Äb");
  EXPECT_EQ(platform::asciiUppercased("de_at.ä"), "DE_AT.ä");
  EXPECT_EQ(platform::asciiLowercased("@[`{"), "@[`{");  // the neighbours of the letters
  EXPECT_TRUE(platform::equalsIgnoringASCIICase("Content-Length", "content-LENGTH"));
  EXPECT_FALSE(platform::equalsIgnoringASCIICase("Content-Length", "Content-Lengt"));
  // Case folding is ASCII-only, so these two-byte letters compare unequal.
  EXPECT_FALSE(platform::equalsIgnoringASCIICase("\xC3\xA4", "\xC3\x84"));  // ä and Ä
}

// Space, tab, CR, LF, VT and FF are removed from both ends only; inner whitespace stays, and an
// all-whitespace string becomes empty.
TEST(Text, TrimmingASCIIWhitespace) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"Europe/Berlin\n", "Europe/Berlin"},
      {"  a b  ", "a b"},
      {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},  // no-break space is not ASCII
  };
  for (const auto& [text, trimmed] : cases) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(platform::trimmingASCIIWhitespace(text), trimmed);
  }
}

}  // namespace
