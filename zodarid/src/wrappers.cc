#include "OrvantaZodaRid/wrappers.h"

#include <cstdint>

#include "platform/crypto/md5.h"

namespace zodarid {

void OVComponentWrapper<platform::DispatchQueue>::safeAsync(platform::Work work) const {
  // Inline only for the main queue itself reached from the main thread: the main queue from
  // another thread, or another queue from the main thread, both go asynchronously.
  if (base_ == &platform::DispatchQueue::main() && platform::isMainThread()) {
    work();
  } else {
    base_->async(std::move(work));
  }
}

namespace internal {

namespace {

// Whether `text` is well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing beyond U+10FFFF.
bool isValidUTF8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    std::uint32_t value = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, lowest = 0x80, value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, lowest = 0x800, value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, lowest = 0x10000, value = lead & 0x07;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3F);
    }
    if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace

std::string md5Hex(std::string_view bytes) {
  using platform::Insecure::MD5;
  return MD5::hexString(MD5::hash(bytes));
}

std::string md5HexOfText(std::string_view text) { return isValidUTF8(text) ? md5Hex(text) : ""; }

}  // namespace internal

}  // namespace zodarid
