#include "platform/crypto/md5.h"

#include <openssl/evp.h>

#include <memory>

namespace platform::Insecure {

namespace {

struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

MD5::Digest digest(const void* bytes, std::size_t size) {
  MD5::Digest out{};
  std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
  unsigned int length = 0;
  // MD5 is always present in libcrypto's default provider; a failure leaves the zero digest.
  if (context && EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) == 1 &&
      EVP_DigestUpdate(context.get(), bytes, size) == 1) {
    EVP_DigestFinal_ex(context.get(), out.data(), &length);
  }
  return out;
}

}  // namespace

MD5::Digest MD5::hash(std::string_view bytes) { return digest(bytes.data(), bytes.size()); }

MD5::Digest MD5::hash(const Data& bytes) { return digest(bytes.data(), bytes.size()); }

std::string MD5::hexString(const Digest& digest) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (std::uint8_t byte : digest) {
    out += hex[byte >> 4];
    out += hex[byte & 0xf];
  }
  return out;
}

}  // namespace platform::Insecure
