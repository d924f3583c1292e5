// What every harness shares: a failed property ends the run as a crash libFuzzer records, and
// the platform's state goes to a private temporary home.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

// Ends the process (a crash for libFuzzer, which saves the input) unless `holds`, naming the
// property that failed.
inline void require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property failed: %s\n", property);
  std::abort();
}

// The input as text (any bytes).
inline std::string_view text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Points $PLATFORM_HOME at a new temporary folder, removed at exit, so the simulator's files (the
// system log, user defaults) never land in the user's home. Returns the folder.
const std::string& useTemporaryHome();

}  // namespace fuzz
