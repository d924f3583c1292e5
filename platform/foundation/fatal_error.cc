/*
 * Prints "Fatal error: <message>" to standard error and the system log, then aborts.
 */
#include "platform/foundation/fatal_error.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/logsink/log_sink.h"

namespace platform {

void fatalError(std::string_view message) {
  const std::string line = "Fatal error: " + std::string(message);
  std::fprintf(stderr, "%s\n", line.c_str());
  // Flushed so abort cannot drop buffered output.
  std::fflush(stderr);
  logMessage("platform", "runtime", OSLogType::fault, line);
  std::abort();
}

}  // namespace platform
