/*
 * Builds the system-log backend. The constructor chooses the writer by debugger state and reads
 * the limit from the main bundle once. log() checks filters, the enable flag and the level before
 * any text is made, then hands the message to a bridge or to the writer.
 */
#include "os_logger_backend.h"

#include <string>

#include "OrvantaZodaRid/msg_formatting.h"
#include "platform/foundation/bundle.h"
#include "platform/process/process.h"

namespace zodarid {

bool isTracedByDebugger() {
  // Process tracing is queried on the first call only; a debugger attached or detached later is
  // not seen.
  static const bool traced = platform::processIsTraced();
  return traced;
}

OSLoggerBackend::OSLoggerBackend(LogConfig config)
    : OSLoggerBackend(std::move(config), isTracedByDebugger()) {}

OSLoggerBackend::OSLoggerBackend(LogConfig config, bool debuggerAttached)
    : BaseLogger(config), wholeLines_(debuggerAttached) {
  setFiltersFirst();
  platform::OSLog osl(config.subsystem, config.category());
  if (debuggerAttached) {
    writer_ = std::make_unique<DirectOSLogWriter>(std::move(osl));
  } else {
    writer_ = std::make_unique<ChunkedOSLogWriter>(std::move(osl));
  }
  limit_ = oversizeMessagesEnabled(platform::Bundle::main().infoDictionary(), config.subsystem,
                                   config.category())
               ? kOversizeLineLimit
               : kLineLimit;
}

void OSLoggerBackend::log(LogLevel level, MessageProducer message, std::string_view file,
                          std::string_view function, unsigned line) {
  if (!passesFilters(level)) return;
  // One settings snapshot supplies both the configuration and the bridge for this message.
  const auto current = settings();
  const LogConfig& config = current->config;
  if (!config.enable || level < config.logLevel) return;
  if (current->bridge) {
    current->bridge(level, message, file, function, line);
    return;
  }
  const std::string label = config.formatter()->label(config, level, file, function, line);
  // The message producer runs only after every check has passed, and after the label is built.
  const std::string text = message();
  writer_->write(label, text, limit_);
}

}  // namespace zodarid
