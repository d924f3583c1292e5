#include "platform/logsink/log_sink.h"

#include <atomic>
#include <cstdio>

namespace platform {

namespace {

// Constant-initialised, so a message logged while other libraries' statics are made finds the
// sink, or its absence, and never an unmade object.
constinit std::atomic<LogSink> gSink{nullptr};

void writeToStandardError(std::string_view subsystem, std::string_view category,
                          std::string_view message) {
  std::fprintf(stderr, "%.*s [%.*s] %.*s\n", static_cast<int>(subsystem.size()), subsystem.data(),
               static_cast<int>(category.size()), category.data(), static_cast<int>(message.size()),
               message.data());
}

}  // namespace

void setLogSink(LogSink sink) { gSink.store(sink, std::memory_order_release); }

void logMessage(std::string_view subsystem, std::string_view category, OSLogType type,
                std::string_view message) noexcept {
  const LogSink sink = gSink.load(std::memory_order_acquire);
  if (sink == nullptr) {
    writeToStandardError(subsystem, category, message);
    return;
  }
  try {
    sink(subsystem, category, type, message);
  } catch (...) {
    // The log could not take it (out of memory): the line goes where it can.
    writeToStandardError(subsystem, category, message);
  }
}

}  // namespace platform
