#include "platform/foundation/file_manager.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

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

std::optional<Data> FileManager::contents(const std::filesystem::path& path) const {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  Data data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return data;
}

bool FileManager::write(const Data& data, const std::filesystem::path& path) const {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t written = 0;
  while (written < data.size()) {
    ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return ::close(fd) == 0;
}

}  // namespace platform
