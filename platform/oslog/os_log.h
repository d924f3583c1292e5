// The unified system log: messages with a subsystem, a category and a type.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// How important a message is; the raw values are the phone's.
enum class OSLogType : unsigned char { default_ = 0, info = 1, debug = 2, error = 16, fault = 17 };

// One message as the log received it.
struct OSLogEntry {
  double timestamp = 0;  // seconds since 1970 (Clock::now())
  std::string subsystem;
  std::string category;
  OSLogType type = OSLogType::default_;
  std::string message;
};

// A log handle. Writes to journald (fields SUBSYSTEM, CATEGORY, PRIORITY) when the journal socket
// exists, else appends one JSON line per message to $PLATFORM_HOME/Logs/system.log. Handles are
// plain values; log() is safe from any thread.
class OSLog {
 public:
  OSLog(std::string subsystem, std::string category)
      : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

  // Writes `message` (whole, not redacted). Never fails visibly: a log that cannot be written
  // drops the message.
  void log(OSLogType type, std::string_view message) const;

  const std::string& subsystem() const { return subsystem_; }
  const std::string& category() const { return category_; }

  // Tests: every entry written from now on is also handed to `hook` (on the writing thread);
  // nullptr removes it.
  static void setCaptureHook(std::function<void(const OSLogEntry&)> hook);

 private:
  std::string subsystem_;
  std::string category_;
};

}  // namespace platform
