#include "platform/foundation/file_manager.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/foundation/bundle.h"
#include "platform/foundation/environment.h"

namespace platform {

FileManager& FileManager::defaultManager() {
  static FileManager manager;
  return manager;
}

std::filesystem::path FileManager::applicationDirectory() const {
  auto folder = platformHome() / "Apps" / Bundle::main().bundleIdentifier();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  return folder;
}

std::optional<URL> FileManager::cachesDirectory() const {
  auto folder = applicationDirectory() / "Library" / "Caches";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
  return URL::fileURLWithPath(folder.string());
}

std::optional<std::filesystem::path> FileManager::temporaryDirectory() const {
  auto folder = applicationDirectory() / "tmp";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
  return folder;
}

std::optional<URL> FileManager::containerURL(std::string_view groupIdentifier) const {
  if (groupIdentifier.empty() || groupIdentifier.find('/') != std::string_view::npos ||
      groupIdentifier.find("..") != std::string_view::npos) {
    return std::nullopt;
  }
  auto folder = platformHome() / "AppGroups" / std::string(groupIdentifier);
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
  return URL::fileURLWithPath(folder.string());
}

bool FileManager::fileExists(const std::filesystem::path& path) const {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

namespace {

// Closes a file descriptor when it goes out of scope.
struct FileDescriptor {
  int fd;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

bool writeAll(int fd, const std::uint8_t* data, std::size_t length) {
  std::size_t written = 0;
  while (written < length) {
    ssize_t n = ::write(fd, data + written, length - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool FileManager::isRegularFile(const std::filesystem::path& path) const {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

std::optional<Data> FileManager::contents(const std::filesystem::path& path,
                                          std::size_t maximumLength) const {
  // Non-blocking, so a FIFO in place of the file cannot hold the open; it is refused below.
  FileDescriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (static_cast<std::uintmax_t>(info.st_size) > maximumLength) return std::nullopt;
  Data data(static_cast<std::size_t>(info.st_size));
  std::size_t length = 0;
  // Read until the end, even when the file grew after fstat, but never past the limit.
  for (;;) {
    if (length == data.size()) {
      if (data.size() > maximumLength) return std::nullopt;
      data.resize(std::min(maximumLength + 1, std::max<std::size_t>(data.size() * 2, 4096)));
    }
    ssize_t n = ::read(file.fd, data.data() + length, data.size() - length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    length += static_cast<std::size_t>(n);
  }
  if (length > maximumLength) return std::nullopt;
  data.resize(length);
  return data;
}

bool FileManager::replaceItem(const std::filesystem::path& destination,
                              const std::filesystem::path& source) const {
  // A file put over another regular file swaps names with it in one step, and the old file is
  // removed after: a rename over it would have ext4 write the new file's data out at once (its
  // guard for the replace-by-rename pattern), milliseconds for a large file.
  struct stat from {};
  struct stat to {};
  if (::lstat(source.c_str(), &from) == 0 && S_ISREG(from.st_mode) &&
      ::lstat(destination.c_str(), &to) == 0 && S_ISREG(to.st_mode) &&
      ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_EXCHANGE) == 0) {
    ::unlink(source.c_str());
    return true;
  }
  if (::rename(source.c_str(), destination.c_str()) == 0) return true;
  if (errno != EXDEV) return false;
  // Another file system: copy next to the destination, then rename that copy into place.
  FileDescriptor in{::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  struct stat info {};
  if (in.fd < 0 || ::fstat(in.fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::string staging = destination.string() + ".XXXXXX";
  FileDescriptor out{::mkostemp(staging.data(), O_CLOEXEC)};
  if (out.fd < 0) return false;
  bool copied = true;
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(in.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      copied = n == 0;
      break;
    }
    if (!writeAll(out.fd, buffer, static_cast<std::size_t>(n))) {
      copied = false;
      break;
    }
  }
  ::fchmod(out.fd, 0644);
  if (!copied || ::rename(staging.c_str(), destination.c_str()) != 0) {
    ::unlink(staging.c_str());
    return false;
  }
  ::unlink(source.c_str());
  return true;
}

bool FileManager::write(const Data& data, const std::filesystem::path& path) const {
  // Non-blocking and untruncated until it is known to be a regular file: a FIFO in its place
  // would hold the open until a reader came, or take the data.
  FileDescriptor file{::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644)};
  if (file.fd < 0) return false;
  struct stat info {};
  if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || ::ftruncate(file.fd, 0) != 0) {
    return false;
  }
  const bool written = writeAll(file.fd, data.data(), data.size());
  return ::close(std::exchange(file.fd, -1)) == 0 && written;
}

}  // namespace platform
