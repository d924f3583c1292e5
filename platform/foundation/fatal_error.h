// Ending the program on a programming error, as the platform's runtime does.
#pragma once

#include <string_view>

namespace platform {

// Writes "Fatal error: <message>" to standard error and to the system log (fault), then aborts
// the process. For states the program cannot go on from (the platform's own fatal errors and
// operations a class does not support); never for bad input. Safe from any thread.
[[noreturn]] void fatalError(std::string_view message);

}  // namespace platform
