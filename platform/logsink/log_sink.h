// Where the platform's lowest layers (foundation, dispatch) send what they log: the system log
// (platform/oslog) sits above them and installs itself here when the platform library loads, so
// they log without depending on it.
#pragma once

#include <string_view>

namespace platform {

// How important a message is; the raw values are the phone's.
enum class OSLogType : unsigned char { default_ = 0, info = 1, debug = 2, error = 16, fault = 17 };

// What receives messages: `subsystem` and `category` as an OSLog handle names them.
using LogSink = void (*)(std::string_view subsystem, std::string_view category, OSLogType type,
                         std::string_view message);

// Installs `sink` for the process; nullptr goes back to standard error. The system log calls it
// once, as the library loads. Safe from any thread.
void setLogSink(LogSink sink);

// Sends `message` to the installed sink: the system log, as OSLog(subsystem, category) would
// write it; before one is installed, one line on standard error. Never throws. Safe from any
// thread.
void logMessage(std::string_view subsystem, std::string_view category, OSLogType type,
                std::string_view message) noexcept;

}  // namespace platform
