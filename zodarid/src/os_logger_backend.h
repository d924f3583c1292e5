// The logger the registry makes for every category: filters, labels and writes to the system log.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "OrvantaZodaRid/base_logger.h"
#include "os_log_writer.h"

namespace zodarid {

// Whether a debugger traces this process, asked once per process (thread-safely) on first use.
bool isTracedByDebugger();

// A system-log logger. A message below the level or of a disabled logger costs two comparisons:
// no label, no date, no message text. A passing message goes to the bridge when one is set (the
// system log then gets nothing), else it is labelled, built and handed to the writer: whole lines
// while a debugger is attached, else chunked beyond the limit (1000 bytes, 32000 when the host app
// enables oversize messages for the subsystem and category). Safe from any thread; takes no lock
// beyond the snapshot of its settings. Chunks of two lines written at once may interleave.
class OSLoggerBackend final : public BaseLogger {
 public:
  // Makes the system-log handle for the configuration's subsystem and category, the writer for
  // whether a debugger is attached, and the limit from the main bundle's "OSLogPreferences".
  explicit OSLoggerBackend(LogConfig config);
  // The same with the writer chosen by `debuggerAttached` rather than by the process.
  OSLoggerBackend(LogConfig config, bool debuggerAttached);

  void log(LogLevel level, MessageProducer message, std::string_view file,
           std::string_view function, unsigned line) override;

  // The line limit in bytes.
  std::int64_t limit() const { return limit_; }
  // Whether lines are written whole (a debugger was attached when the logger was made).
  bool writesWholeLines() const { return wholeLines_; }

 private:
  std::unique_ptr<const OSLogWriting> writer_;
  std::int64_t limit_;
  bool wholeLines_;
};

}  // namespace zodarid
