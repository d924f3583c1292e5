/*
 * Orders texts by code point after ICU's NFC composition, and uses a plain byte comparison when
 * both texts are ASCII.
 */
#include "platform/foundation/text_order.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace platform {

namespace {

bool isASCII(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

icu::UnicodeString composed(std::string_view text) {
  icu::UnicodeString source = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  // If ICU cannot supply the normalizer or fails to normalize, the text is compared as it came.
  if (U_FAILURE(status)) return source;
  icu::UnicodeString result = nfc->normalize(source, status);
  return U_FAILURE(status) ? source : result;
}

}  // namespace

bool textPrecedes(std::string_view a, std::string_view b) {
  // ASCII is already composed, and UTF-8 byte order is code point order.
  if (isASCII(a) && isASCII(b)) return a < b;
  // compareCodePointOrder compares UTF-16 by code point rather than by code unit, so this agrees
  // with the byte order of the ASCII path.
  return composed(a).compareCodePointOrder(composed(b)) < 0;
}

}  // namespace platform
