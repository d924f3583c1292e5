// A logger's configuration.
#pragma once

#include <memory>
#include <string>

#include "OrvantaZodaRid/log_level.h"

namespace zodarid {

class MsgFormatting;

// What a logger writes and where: subsystem and category in the system log, the lowest level
// written, the label formatter and an on/off switch. A plain value; copies share the formatter
// object. There is no public way to make one from nothing: the host app changes the base
// configuration through LoggerManager::setupBaseConfig() and a logger's through
// BaseLogger::config(modifier). Not synchronised: a copy belongs to one thread at a time.
class LogConfig {
 public:
  // The system log's subsystem; "orvanta" in the base configuration.
  std::string subsystem = "orvanta";
  // The lowest level written; verbose in the base configuration.
  LogLevel logLevel = LogLevel::verbose;
  // Whether the logger writes at all; true in the base configuration.
  bool enable = true;

  // The system log's category and the label's; "SDK" in the base configuration. Set by
  // LoggerManager::logger() for each logger.
  const std::string& category() const { return category_; }
  // Builds the line labels; a new MsgFormatter in the base configuration. Never null.
  const std::shared_ptr<MsgFormatting>& formatter() const { return formatter_; }

 private:
  friend class LoggerManager;

  // The base configuration: "orvanta", "SDK", verbose, a new MsgFormatter, enabled.
  LogConfig();

  std::string category_ = "SDK";
  std::shared_ptr<MsgFormatting> formatter_;
};

}  // namespace zodarid
