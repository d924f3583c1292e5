// The open logger base class: configuration, bridge and the level operations.
#pragma once

#include <atomic>
#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "OrvantaZodaRid/lock.h"
#include "OrvantaZodaRid/log_config.h"
#include "OrvantaZodaRid/log_level.h"
#include "OrvantaZodaRid/message_producer.h"

namespace zodarid {

// Takes over a logger's output: receives every message that passes the logger's filters with
// its level, the unevaluated message, and the calling site's file, function and line. Runs on
// the logging thread.
using Bridge = std::function<void(LogLevel level, MessageProducer message, std::string_view file,
                                  std::string_view function, unsigned line)>;

// The shape of a logger made from a configuration.
template <typename T>
concept LoggerBackend = std::constructible_from<T, LogConfig>;

// A logger with its own copy of a configuration and an optional bridge. The base class writes
// nothing; a derived class gives log() its output (the registry makes system-log loggers). The
// host app may derive from it.
//
// Threads: every operation may be called from any thread at any time. The configuration and the
// bridge are held as one immutable snapshot: config(modifier), setConfig() and setBridge() build
// a new snapshot and publish it at once, so a message sees either the old or the new settings,
// never a mix, and every message logged after the change returns sees the change. Level and
// switch are mirrored in atomics, so a dropped message takes no lock.
class BaseLogger {
 public:
  // Keeps `config`; no bridge.
  explicit BaseLogger(LogConfig config);
  virtual ~BaseLogger();
  BaseLogger(const BaseLogger&) = delete;
  BaseLogger& operator=(const BaseLogger&) = delete;

  // The bridge, empty when none is set.
  virtual Bridge bridge() const;
  // Sets the bridge; an empty one gives the output back to the logger.
  virtual void setBridge(Bridge bridge);

  // A copy of the logger's configuration.
  virtual LogConfig config() const;
  // Calls `modifier` once with the logger's configuration for change in place; the change holds
  // for every later message of this logger only. Changes are made one at a time; `modifier` runs
  // without blocking messages logged meanwhile (they see the old settings) and must not change
  // this logger's configuration or bridge itself.
  virtual void config(const std::function<void(LogConfig&)>& modifier);

  // Writes one message of `level` logged at `file`, `function` and `line`. The base class does
  // nothing.
  virtual void log(LogLevel level, MessageProducer message, std::string_view file,
                   std::string_view function, unsigned line);

  // The level operations: each calls log() with the level of its name. `message` is a callable
  // returning the text (called only when the message is written) or the text itself; the
  // defaults record the calling site.
  template <typename Message>
  void verbose(Message&& message, std::string_view file = __builtin_FILE(),
               std::string_view function = __builtin_FUNCTION(), unsigned line = __builtin_LINE()) {
    emit(LogLevel::verbose, std::forward<Message>(message), file, function, line);
  }
  template <typename Message>
  void debug(Message&& message, std::string_view file = __builtin_FILE(),
             std::string_view function = __builtin_FUNCTION(), unsigned line = __builtin_LINE()) {
    emit(LogLevel::debug, std::forward<Message>(message), file, function, line);
  }
  template <typename Message>
  void info(Message&& message, std::string_view file = __builtin_FILE(),
            std::string_view function = __builtin_FUNCTION(), unsigned line = __builtin_LINE()) {
    emit(LogLevel::info, std::forward<Message>(message), file, function, line);
  }
  template <typename Message>
  void warn(Message&& message, std::string_view file = __builtin_FILE(),
            std::string_view function = __builtin_FUNCTION(), unsigned line = __builtin_LINE()) {
    emit(LogLevel::warn, std::forward<Message>(message), file, function, line);
  }
  template <typename Message>
  void error(Message&& message, std::string_view file = __builtin_FILE(),
             std::string_view function = __builtin_FUNCTION(), unsigned line = __builtin_LINE()) {
    emit(LogLevel::error, std::forward<Message>(message), file, function, line);
  }

 protected:
  // The configuration and bridge in force, as one snapshot.
  struct Settings {
    LogConfig config;
    Bridge bridge;
  };

  // Replaces the logger's configuration (for the kit and derived classes).
  virtual void setConfig(LogConfig config);

  // Whether a message of `level` passes the switch and the level: a quick look without a lock.
  // A logger that writes confirms against settings() before it builds anything.
  bool passesFilters(LogLevel level) const noexcept {
    return enable_.load(std::memory_order_relaxed) &&
           rawValue(level) >= minimumLevel_.load(std::memory_order_relaxed);
  }
  // The current snapshot.
  std::shared_ptr<const Settings> settings() const;
  // Declares that log() does nothing for a message that fails passesFilters(): the level
  // operations then test the filters themselves and skip the call. Call it from the constructor.
  void setFiltersFirst() { filtersFirst_ = true; }

 private:
  template <typename Message>
  void emit(LogLevel level, Message&& message, std::string_view file, std::string_view function,
            unsigned line) {
    if (filtersFirst_ && !passesFilters(level)) return;
    if constexpr (std::is_convertible_v<Message&&, std::string_view> &&
                  !std::is_invocable_v<Message&>) {
      const std::string_view text = message;
      log(
          level, [text] { return std::string(text); }, file, function, line);
    } else {
      log(level, message, file, function, line);
    }
  }
  // Publishes `next` as the snapshot.
  void publish(std::shared_ptr<const Settings> next);

  mutable UnfairLock snapshotLock_;  // guards settings_ (held for a pointer copy)
  std::shared_ptr<const Settings> settings_;
  UnfairLock changeLock_;  // one change at a time, so concurrent changes are not lost
  std::atomic<bool> enable_;
  std::atomic<std::int64_t> minimumLevel_;
  bool filtersFirst_ = false;
};

}  // namespace zodarid
