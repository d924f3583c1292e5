/*
 * Finds the push signing secret: a non-empty $ORVANTA_PUSH_SECRET as given, else the hex text of a
 * file under the platform home, which is made with a fresh random secret when absent and then read
 * back. `source` names where the secret came from; on failure a message goes to `*error` when that
 * is not null.
 */
#include "shared_secret.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/foundation/environment.h"
#include "platform/foundation/text.h"

namespace pushtools {

namespace {

constexpr std::size_t kSecretBytes = 16;
constexpr std::size_t kLongestSecret = 256;

bool isHex(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](char c) { return platform::hexDigitValue(c) >= 0; });
}

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

void setError(std::string* error, std::string message) {
  if (error) *error = std::move(message);
}

// The secret in `path`, or nothing with `*error` set (and `missing` when there is no file).
std::optional<std::string> readSecret(const std::filesystem::path& path, std::string* error,
                                      bool& missing) {
  // O_NOFOLLOW refuses a symbolic link at the path and O_NONBLOCK keeps a FIFO from blocking the
  // open; the fstat below then refuses anything but a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // Only ENOENT counts as missing, so a file that exists but cannot be opened is never replaced.
  missing = fd < 0 && errno == ENOENT;
  if (fd < 0) {
    setError(error, systemError("cannot read " + path.string()));
    return std::nullopt;
  }
  struct stat info {};
  // One byte past the longest secret, so an overlong file reads as 257 bytes and is refused below.
  std::string text(kLongestSecret + 1, '\0');
  ssize_t n = -1;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) n = ::read(fd, text.data(), text.size());
  ::close(fd);
  if (n < 0) {
    setError(error, path.string() + " is not a readable regular file");
    return std::nullopt;
  }
  // Trailing newlines are stripped next, so makeSecret's file, 32 hex digits and a newline, reads
  // back as its 32 digits.
  text.resize(static_cast<std::size_t>(n));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (!isHex(text) || text.size() > kLongestSecret) {
    setError(error, path.string() + " holds no secret (hex digits, at most 256)");
    return std::nullopt;
  }
  return text;
}

// Makes the secret file in one step: written under a private name, then linked to `path`, which
// fails when another process made it first.
bool makeSecret(const std::filesystem::path& path, std::string* error) {
  unsigned char bytes[kSecretBytes];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    setError(error, systemError("no random source for the secret"));
    return false;
  }
  const std::string secret = platform::hexString(bytes) + '\n';
  std::error_code ignored;  // a folder that cannot be made fails the file's making below
  std::filesystem::create_directories(path.parent_path(), ignored);
  std::string staging = path.string() + ".XXXXXX";
  // mkostemp turns the six X characters into a unique name beside the target and opens it, so no
  // reader of `path` sees a half-written secret.
  const int fd = ::mkostemp(staging.data(), O_CLOEXEC);
  if (fd < 0) {
    setError(error, systemError("cannot make " + path.string()));
    return false;
  }
  const bool written = ::fchmod(fd, 0600) == 0 && ::write(fd, secret.data(), secret.size()) ==
                                                      static_cast<ssize_t>(secret.size());
  ::close(fd);
  // EEXIST means another process linked its secret first; that counts as success, since the caller
  // reads the file back and both then use the same secret.
  const bool linked = written && (::link(staging.c_str(), path.c_str()) == 0 || errno == EEXIST);
  if (!linked) setError(error, systemError("cannot make " + path.string()));
  ::unlink(staging.c_str());
  return linked;
}

}  // namespace

std::filesystem::path sharedSecretPath() {
  return platform::platformHome() / "PushBackend" / "secret";
}

std::optional<std::string> sharedSecret(std::string& source, std::string* error) {
  if (const char* secret = std::getenv("ORVANTA_PUSH_SECRET"); secret && *secret) {
    source = "$ORVANTA_PUSH_SECRET";
    return std::string(secret);
  }
  const auto path = sharedSecretPath();
  source = path.string();
  bool missing = false;
  if (auto secret = readSecret(path, error, missing)) return secret;
  // A file that exists but holds no valid secret is reported, not replaced.
  if (!missing || !makeSecret(path, error)) return std::nullopt;
  return readSecret(path, error, missing);
}

}  // namespace pushtools
