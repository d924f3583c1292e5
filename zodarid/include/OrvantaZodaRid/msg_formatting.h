// Formatters of log lines.
#pragma once

#include <string>
#include <string_view>

#include "OrvantaZodaRid/log_config.h"
#include "OrvantaZodaRid/log_level.h"
#include "OrvantaZodaRid/message_producer.h"

namespace zodarid {

// Builds log lines: a label that says where and when a message was logged, and whole lines.
// Implementations are shared by every copy of a configuration and so must be safe for
// concurrent use.
class MsgFormatting {
 public:
  virtual ~MsgFormatting() = default;

  // The whole line: the label followed by the text of `message`, for a message of `level`
  // logged at `file` (a path; only its last component counts), `function` and `line`.
  virtual std::string format(const LogConfig& config, LogLevel level, MessageProducer message,
                             std::string_view file, std::string_view function, unsigned line) = 0;
  // The label put in front of the message; "" unless the formatter gives its own.
  virtual std::string label(const LogConfig& config, LogLevel level, std::string_view file,
                            std::string_view function, unsigned line) {
    (void)config, (void)level, (void)file, (void)function, (void)line;
    return {};
  }
};

}  // namespace zodarid
