// Facts about the running process and the device it runs on.
#pragma once

#include <cstdint>

namespace platform {

// The process's information agent. Safe from any thread.
class ProcessInfo {
 public:
  static ProcessInfo& processInfo();

  // The device's physical memory in bytes: the device profile's raw "physicalMemory" when it is
  // a positive number, else the host's. Read anew on every call.
  std::uint64_t physicalMemory() const;

 private:
  ProcessInfo() = default;
};

}  // namespace platform
