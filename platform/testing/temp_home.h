// A fresh simulator home per test: $PLATFORM_HOME points at a new temporary folder.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace platform::testing {

// Sets $PLATFORM_HOME to a new temporary folder for the life of the object and removes the
// folder afterwards. Use from the main thread of a test.
class TempHome {
 public:
  TempHome() {
    // A folder no one else has had: a name made from the process id alone can come back in a
    // later process and find what an earlier one left there (a log line written after its test).
    std::string pattern =
        (std::filesystem::temp_directory_path() / "platform-home-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("TempHome: cannot make a temporary folder");
      std::abort();
    }
    path_ = pattern;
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
