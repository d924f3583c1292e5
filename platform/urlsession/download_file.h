// Where a download task's body goes as it arrives.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// A file in the app's temporary folder that has no name while the transfer runs (O_TMPFILE), so
// neither a failed transfer nor a process that dies mid-way leaves anything behind. It gets a
// name only for the completion call and loses it when destroyed. One thread at a time.
class DownloadFile {
 public:
  // A new empty file, or nullptr when the temporary folder cannot hold one.
  static std::unique_ptr<DownloadFile> create();
  ~DownloadFile();
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;

  // Appends `length` bytes; false when they cannot be written.
  bool append(const char* data, std::size_t length);
  // Gives the file a name in its folder and returns it; nothing when that fails.
  std::optional<std::string> publish();

 private:
  explicit DownloadFile(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::filesystem::path folder_;
  int fd_ = -1;
  std::string path_;  // empty while unnamed
};

}  // namespace platform
