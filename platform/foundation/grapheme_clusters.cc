/*
 * Splits UTF-8 text into grapheme clusters: pure ASCII is walked byte by byte, other text by an
 * ICU character break iterator reading the UTF-8 in place through a UText. Making an iterator
 * loads rules, so each thread keeps one spare that a walker borrows in its constructor and its
 * Breaker hands back on destruction. Without an iterator next() steps one code point at a time.
 * White-space tests and trimming use the Unicode White_Space property.
 */
#include "platform/foundation/grapheme_clusters.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace platform {

namespace {

// One character break iterator per thread, lent to one walker at a time: making one loads the
// rules, so threads keep theirs. A walker that finds it lent out makes its own.
thread_local std::unique_ptr<icu::BreakIterator> tSpareIterator;

// A null result sends next() to its code-point fallback.
std::unique_ptr<icu::BreakIterator> borrowIterator() {
  if (tSpareIterator) return std::move(tSpareIterator);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> made(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return nullptr;
  return made;
}

}  // namespace

struct GraphemeClusters::Breaker {
  std::unique_ptr<icu::BreakIterator> iterator;
  UText text = UTEXT_INITIALIZER;

  ~Breaker() {
    utext_close(&text);
    // Only one spare is kept; if another walker has already returned one, this iterator is
    // destroyed.
    if (iterator && !tSpareIterator) tSpareIterator = std::move(iterator);
  }
};

GraphemeClusters::GraphemeClusters(std::string_view utf8) : text_(utf8) {
  ascii_ = std::all_of(utf8.begin(), utf8.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii_) return;
  breaker_ = std::make_unique<Breaker>();
  breaker_->iterator = borrowIterator();
  UErrorCode status = U_ZERO_ERROR;
  utext_openUTF8(&breaker_->text, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
  // ICU's iterator offsets are int32_t, so text over INT32_MAX bytes drops the iterator and is
  // walked by code point.
  if (utf8.size() > static_cast<std::size_t>(INT32_MAX)) breaker_->iterator.reset();
  if (breaker_->iterator && U_SUCCESS(status)) {
    breaker_->iterator->setText(&breaker_->text, status);
  }
  if (U_FAILURE(status)) breaker_->iterator.reset();
}

GraphemeClusters::~GraphemeClusters() = default;

std::optional<std::size_t> GraphemeClusters::next() {
  if (position_ >= text_.size()) return std::nullopt;
  if (ascii_) {
    // "\r\n" is the only two-byte cluster ASCII text can hold.
    const bool crlf =
        text_[position_] == '\r' && position_ + 1 < text_.size() && text_[position_ + 1] == '\n';
    position_ += crlf ? 2 : 1;
    return position_;
  }
  if (!breaker_->iterator) {
    // No break rules (or text beyond the iterator's 32-bit offsets): one code point per
    // character, so no text is lost.
    const auto window = static_cast<int32_t>(std::min<std::size_t>(text_.size() - position_, 4));
    int32_t length = 0;
    UChar32 c = 0;
    U8_NEXT(text_.data() + position_, length, window, c);
    position_ += static_cast<std::size_t>(length);
    return position_;
  }
  const int32_t boundary = breaker_->iterator->next();
  // DONE is taken as the end, so the following call returns nothing.
  position_ =
      boundary == icu::BreakIterator::DONE ? text_.size() : static_cast<std::size_t>(boundary);
  return position_;
}

bool isWhitespaceCharacter(std::string_view character) {
  if (character.empty()) return false;
  int32_t offset = 0;
  UChar32 c = 0;
  U8_NEXT(character.data(), offset, static_cast<int32_t>(character.size()), c);
  // A negative c marks ill-formed bytes, which never count as white space.
  return c >= 0 && u_isUWhiteSpace(c);
}

std::string_view trimmingWhitespace(std::string_view utf8) {
  // Offsets past INT32_MAX would overflow, so such text comes back untrimmed.
  if (utf8.size() > static_cast<std::size_t>(INT32_MAX)) return utf8;
  const char* text = utf8.data();
  const auto length = static_cast<int32_t>(utf8.size());
  int32_t begin = 0;
  while (begin < length) {
    int32_t next = begin;
    UChar32 c = 0;
    U8_NEXT(text, next, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  int32_t end = length;
  while (end > begin) {
    int32_t previous = end;
    UChar32 c = 0;
    // Bounded by begin, the backward scan never re-reads trimmed leading bytes; " \xC2\xA0a "
    // trims to "a".
    U8_PREV(text, begin, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return utf8.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

}  // namespace platform
