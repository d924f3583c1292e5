// User-perceived characters: the extended grapheme clusters of UTF-8 text.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

namespace platform {

// Walks UTF-8 text one extended grapheme cluster (Unicode text segmentation) at a time: "é" as
// e + combining accent, a flag, a family emoji or "\r\n" is one character. Invalid bytes count as
// replacement characters. The text must outlive the walker. Use each object on one thread.
class GraphemeClusters {
 public:
  explicit GraphemeClusters(std::string_view utf8);
  ~GraphemeClusters();
  GraphemeClusters(const GraphemeClusters&) = delete;
  GraphemeClusters& operator=(const GraphemeClusters&) = delete;

  // The byte offset just after the next character, or nothing when the text is used up.
  std::optional<std::size_t> next();

 private:
  struct Breaker;
  std::string_view text_;
  std::size_t position_ = 0;
  bool ascii_ = true;  // pure ASCII: every byte is a character except "\r\n"
  std::unique_ptr<Breaker> breaker_;
};

// Whether `character` (one grapheme cluster in UTF-8) counts as white space: its first scalar
// has the Unicode White_Space property, so spaces, tabs and line breaks do.
bool isWhitespaceCharacter(std::string_view character);

// `utf8` without the scalars of Unicode's White_Space property (spaces, tabs, line breaks, U+0085,
// U+00A0, U+2028, U+3000, ...) at either end. Bytes that are not UTF-8 are never white space, so
// they and what lies beyond them stay.
std::string_view trimmingWhitespace(std::string_view utf8);

}  // namespace platform
