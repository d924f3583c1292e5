// One shared object per file for the simulator's stores (user defaults, pending requests).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace platform {

// The object of type T kept for `file`: made by `make(file)` (a std::unique_ptr<T>) on the first
// call for that path and kept, never destroyed, for the life of the process, since callers hold
// references to it. Safe from any thread; `make` runs under the registry's lock.
template <typename T, typename Make>
T& onePerFile(const std::filesystem::path& file, Make&& make) {
  static auto* mutex = new std::mutex;
  static auto* objects = new std::map<std::filesystem::path, std::unique_ptr<T>>;
  std::lock_guard lock(*mutex);
  auto& slot = (*objects)[file];
  if (!slot) slot = make(file);
  return *slot;
}

}  // namespace platform
