// User-perceived characters of UTF-8 text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/grapheme_clusters.h"

namespace {

// Cuts the text between successive offsets from next(), each one byte past the end of a cluster,
// until next() returns an empty optional; "ab c" yields ends 1, 2, 3 and 4 and so four one-byte
// strings.
std::vector<std::string> characters(const std::string& text) {
  std::vector<std::string> out;
  platform::GraphemeClusters clusters(text);
  std::size_t start = 0;
  while (auto end = clusters.next()) {
    out.push_back(text.substr(start, *end - start));
    start = *end;
  }
  return out;
}

TEST(GraphemeClusters, UserPerceivedCharacters) {
  const std::string family =
      "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91"
      "\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6";
  const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";  // regional indicators D, E
  const std::string accented = "e\xCC\x81";
  const std::string han = "\xE4\xB8\xAD";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> characters;
  };
  // Each case exercises one joining rule: CR LF stays one character, a combining mark stays with
  // its base, a joined emoji sequence and a pair of regional indicators each count once, and an
  // invalid byte stands alone between its neighbours.
  const Case cases[] = {
      {"empty", "", {}},
      {"ascii", "ab c", {"a", "b", " ", "c"}},
      {"crlf in ascii", "a\r\nb", {"a", "\r\n", "b"}},
      {"combining mark", "x" + accented + "y", {"x", accented, "y"}},
      {"family emoji", family + "!", {family, "!"}},
      {"flag", flag + han, {flag, han}},
      {"crlf among others", han + "\r\n", {han, "\r\n"}},
      {"invalid byte", "a\xFF" + han, {"a", "\xFF", han}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(characters(c.text), c.characters);
  }
}

TEST(GraphemeClusters, WhiteSpaceByTheFirstScalar) {
  // Whitespace is decided by the first scalar of the character, so multi-byte spaces count, a CR
  // LF pair counts, and the empty string and a lone invalid byte do not.
  const std::pair<std::string, bool> cases[] = {
      {" ", true},
      {"\t", true},
      {"\n", true},
      {"\r\n", true},
      {"a", false},
      {"", false},
      {"\xC2\xA0", true},      // no-break space
      {"\xE2\x80\xA8", true},  // line separator
      {"\xE3\x80\x80", true},  // ideographic space
      {"\xE4\xB8\xAD", false},
      {"\xFF", false},
  };
  for (const auto& [text, whitespace] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(platform::isWhitespaceCharacter(text), whitespace);
  }
}

}  // namespace
