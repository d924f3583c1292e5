#include "fuzz_support.h"

#include <cstdlib>
#include <filesystem>

namespace fuzz {

const std::string& useTemporaryHome() {
  // Never destroyed: the exit handler below reads it after static objects are gone.
  static const std::string* home = [] {
    // In memory where the machine has it: the defaults store syncs every write.
    std::error_code error;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    auto* folder = new std::string((base / "orvanta-fuzz-XXXXXX").string());
    require(::mkdtemp(folder->data()) != nullptr, "a temporary home can be made");
    ::setenv("PLATFORM_HOME", folder->c_str(), 1);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*home, ignored);
    });
    return folder;
  }();
  return *home;
}

}  // namespace fuzz
