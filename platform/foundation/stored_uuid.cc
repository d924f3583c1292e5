#include "platform/foundation/stored_uuid.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <system_error>

namespace platform {

namespace {

// The identifier in `file`, read without following it beyond 64 bytes; nothing when the file is
// missing, not a regular file or holds anything else.
std::optional<UUID> readUUID(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  char text[64];
  const ssize_t n = ::read(fd, text, sizeof text);
  ::close(fd);
  if (n < 36) return std::nullopt;
  return UUID::fromString(std::string_view(text, 36));
}

}  // namespace

std::optional<UUID> storedUUID(const std::filesystem::path& file) {
  if (auto existing = readUUID(file)) return existing;
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  const UUID made;
  auto temporary = file;
  temporary += "." + made.uuidString() + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return std::nullopt;
  const std::string text = made.uuidString() + "\n";
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  // link() fails when the file exists: then another caller's identifier stands.
  if (written) ::link(temporary.c_str(), file.c_str());
  ::unlink(temporary.c_str());
  return readUUID(file);
}

}  // namespace platform
