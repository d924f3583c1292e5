// The unified system log: messages with a subsystem, a category and a type.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/logsink/log_sink.h"

namespace platform {

// One message as the log received it.
struct OSLogEntry {
  double timestamp = 0;  // seconds since 1970 (Clock::now())
  std::string subsystem;
  std::string category;
  OSLogType type = OSLogType::default_;
  std::string message;
};

// A log handle for one subsystem and category. Writes to journald (fields SUBSYSTEM, CATEGORY,
// PRIORITY) when the journal socket exists, else appends one JSON line per message to
// $PLATFORM_HOME/Logs/system.log (written by a thread of the log's own, see flush()).
//
// Which types are recorded comes from the simulator's log configuration, read when the handle is
// made: the device profile's raw "logging" dictionary, {subsystem: {category or "DEFAULT-OPTIONS":
// {"Level": {"Enable": "Off" | "Default" | "Info" | "Debug"}}}}, the category's entry first. "Off"
// records nothing, "Default" the default, error and fault types, "Info" also info and "Debug"
// everything, which is also what a handle without configuration records.
//
// The lower layers' messages (platform/logsink/log_sink.h) come here too: the library installs
// the system log as their sink when it loads.
//
// Handles are plain values; every operation is safe from any thread.
class OSLog {
 public:
  OSLog(std::string subsystem, std::string category);

  // Whether messages of `type` sent to this handle are recorded.
  bool isEnabled(OSLogType type) const;

  // Writes `message` (whole, not redacted) when its type is enabled. Never fails visibly: a log
  // that cannot be written drops the message.
  void log(OSLogType type, std::string_view message) const;
  // Writes the message that `format` makes of `arguments` when its type is enabled:
  // "%{public}s" inserts the next argument as it is, "%{private}s" and "%s" take the next
  // argument and insert "<private>", "%%" inserts "%"; a missing argument inserts nothing.
  void log(OSLogType type, std::string_view format,
           std::initializer_list<std::string_view> arguments) const;

  const std::string& subsystem() const { return subsystem_; }
  const std::string& category() const { return category_; }

  // Tests: every entry recorded from now on is also handed to `hook` exactly as it is written, on
  // the logging thread; nullptr removes it.
  static void setCaptureHook(std::function<void(const OSLogEntry&)> hook);
  // Returns once every message logged so far in this process is in the log file. At exit the
  // process waits for its messages the same way.
  static void flush();

 private:
  enum class Level : unsigned char { off, default_, info, debug };

  // Records `message` of an enabled `type`.
  void write(OSLogType type, std::string message) const;

  std::string subsystem_;
  std::string category_;
  Level level_ = Level::debug;
};

}  // namespace platform
