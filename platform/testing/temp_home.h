// A fresh simulator home per test: $PLATFORM_HOME points at a new temporary folder.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace platform::testing {

// Sets $PLATFORM_HOME to a new temporary folder for the life of the object and removes the
// folder afterwards. Use from the main thread of a test.
class TempHome {
 public:
  TempHome() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("platform-home-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
    ::setenv("PLATFORM_HOME", path_.c_str(), 1);
  }
  ~TempHome() {
    ::unsetenv("PLATFORM_HOME");
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace platform::testing
