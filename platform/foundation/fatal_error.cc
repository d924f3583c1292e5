#include "platform/foundation/fatal_error.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/oslog/os_log.h"

namespace platform {

void fatalError(std::string_view message) {
  const std::string line = "Fatal error: " + std::string(message);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  OSLog("platform", "runtime").log(OSLogType::fault, line);
  std::abort();
}

}  // namespace platform
