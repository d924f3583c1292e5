// The registry of loggers: one per category.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "OrvantaZodaRid/base_logger.h"
#include "OrvantaZodaRid/log_config.h"
#include "platform/dispatch/unfair_lock.h"

namespace zodarid {

// Keeps one logger per category, made from the base configuration at the moment it is first
// asked for. The host app adjusts the base configuration once at start, then asks for its
// loggers. All operations are static and safe from any thread: each holds the registry's lock
// (an unfair lock, not recursive) for its whole work, so two threads asking for the same new
// category get the same logger.
class LoggerManager {
 public:
  // Calls `modifier` once with the base configuration for change in place, with the registry's
  // lock held: `modifier` must not call the registry. Only loggers made afterwards see the
  // change.
  static void setupBaseConfig(const std::function<void(LogConfig&)>& modifier);
  // The logger for `category`: the same object on every call until it is removed; a new one is
  // a system-log logger with a copy of the base configuration whose category is `category`.
  static std::shared_ptr<BaseLogger> logger(std::string_view category);
  // Forgets the logger for `category`, if any. Its holders keep using it; the next logger() for
  // the category makes a new one from the base configuration of that moment.
  static void removeLogger(std::string_view category);

 private:
  LoggerManager() = default;
  static LoggerManager& shared();

  std::map<std::string, std::shared_ptr<BaseLogger>, std::less<>> loggerMap_;
  LogConfig config_;
  platform::os_unfair_lock lock_;  // guards loggerMap_ and config_
};

}  // namespace zodarid
