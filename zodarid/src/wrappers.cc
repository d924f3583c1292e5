#include "OrvantaZodaRid/wrappers.h"

#include "platform/crypto/md5.h"
#include "platform/foundation/text.h"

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

std::string md5Hex(std::string_view bytes) {
  using platform::Insecure::MD5;
  return MD5::hexString(MD5::hash(bytes));
}

std::string md5HexOfText(std::string_view text) {
  return platform::isValidUTF8(text) ? md5Hex(text) : "";
}

}  // namespace internal

}  // namespace zodarid
