// The kit's formatter of log-line labels.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "OrvantaZodaRid/lock.h"
#include "OrvantaZodaRid/msg_formatting.h"
#include "platform/foundation/date_formatter.h"

namespace zodarid {

// Builds labels such as "[I] 26-03-15T13:00:00.123+0100 1a2b SDK Feed:42.load(): ": the level's
// tag, the date and time, the calling thread's id in lower-case hexadecimal, the category, the
// source file's name (".cc" removed), the line and the function. Safe for concurrent use: the
// date formatter is made once, on the first label, even when several threads build their first
// label at the same moment, and it is used by one thread at a time.
class MsgFormatter : public MsgFormatting {
 public:
  MsgFormatter() = default;

  // The label followed directly by the message text (built after the label).
  std::string format(const LogConfig& config, LogLevel level, MessageProducer message,
                     std::string_view file, std::string_view function, unsigned line) override;
  std::string label(const LogConfig& config, LogLevel level, std::string_view file,
                    std::string_view function, unsigned line) override;

  // The file-name part of a label: the last component of `path`, every ".cc" in it removed, white
  // space and line breaks (Unicode's White_Space, U+3000 and U+2028 too) trimmed at both ends.
  static std::string fileName(std::string_view path);

 protected:
  // The date formatter of the labels: pattern "yy-MM-dd'T'HH:mm:ss.SSSZ" in the current locale
  // and time zone, made on first use.
  platform::DateFormatter& dateFormatter();

 private:
  // Appends the date text of `secondsSince1970` to `out`; the last one is kept, so lines of the
  // same millisecond share it.
  void appendDate(std::string& out, double secondsSince1970);
  // Appends the file-name part of a label for `path` to `out`.
  static void appendFileName(std::string& out, std::string_view path);

  std::once_flag made_;
  std::unique_ptr<platform::DateFormatter> dateFormatter_;
  UnfairLock formatLock_;  // guards the use of dateFormatter_ and the cache below
  std::int64_t cachedMillisecond_ = INT64_MIN;
  std::string cachedText_;
};

}  // namespace zodarid
