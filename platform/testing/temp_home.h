// A fresh simulator home per test: $PLATFORM_HOME points at a new temporary folder.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/oslog/os_log.h"

namespace platform::testing {

// Sets $PLATFORM_HOME to a new temporary folder for the life of the object, then puts back the
// value it had (under ctest, the test program's own fresh home: a line logged after the test, or
// written out at exit, lands there and never in the developer's home) and removes the folder. Use
// from the main thread of a test.
class TempHome {
 public:
  TempHome() {
    if (const char* previous = std::getenv("PLATFORM_HOME")) previous_ = previous;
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
    // Lines logged into this home are written before it goes, so the log's writer never makes
    // its folder again after the removal.
    platform::OSLog::flush();
    if (previous_) {
      ::setenv("PLATFORM_HOME", previous_->c_str(), 1);
    } else {
      ::unsetenv("PLATFORM_HOME");
    }
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::optional<std::string> previous_;
};

}  // namespace platform::testing
