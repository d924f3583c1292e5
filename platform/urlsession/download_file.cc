/*
 * Stores a download body in a file in the temporary folder. It first tries an unnamed O_TMPFILE
 * file and falls back to a named mkostemp file. publish() names an unnamed file by linking its
 * /proc/self/fd entry, and the destructor closes the descriptor and unlinks whatever name the file
 * has.
 */
#include "platform/urlsession/download_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/foundation/file_manager.h"

namespace platform {

std::unique_ptr<DownloadFile> DownloadFile::create() {
  auto folder = FileManager::defaultManager().temporaryDirectory();
  if (!folder) return nullptr;
  auto file = std::unique_ptr<DownloadFile>(new DownloadFile(*folder));
  // O_TMPFILE opens the folder itself and makes a file with no directory entry.
  file->fd_ = ::open(folder->c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
  if (file->fd_ < 0) {
    // A file system without unnamed files: a named one, removed on every path out.
    std::string path = (*folder / "download-XXXXXX").string();
    // mkostemp rewrites the XXXXXX in the string's own buffer, so path then holds the real name.
    file->fd_ = ::mkostemp(path.data(), O_CLOEXEC);
    // The returned object is destroyed with fd_ at -1 and path_ empty, so its destructor touches
    // nothing.
    if (file->fd_ < 0) return nullptr;
    file->path_ = path;
  }
  return file;
}

DownloadFile::~DownloadFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!path_.empty()) ::unlink(path_.c_str());
}

bool DownloadFile::append(const char* data, std::size_t length) {
  while (length > 0) {
    // Short writes are resumed. For example, 10000 bytes written 4096 at a time leave 5904, then
    // 1808.
    ssize_t n = ::write(fd_, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::string> DownloadFile::publish() {
  if (!path_.empty()) return path_;
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  std::random_device random;
  // Up to 8 random names are tried; only a name clash (EEXIST) leads to another attempt.
  for (int attempt = 0; attempt < 8; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "download-%08x", static_cast<unsigned>(random()));
    const std::string path = (folder_ / name).string();
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      // Recording the name makes the destructor unlink it.
      path_ = path;
      return path_;
    }
    if (errno != EEXIST) break;
  }
  return std::nullopt;
}

}  // namespace platform
