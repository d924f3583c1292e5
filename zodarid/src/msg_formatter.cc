#include "msg_formatter.h"

#include <charconv>
#include <cmath>

#include "OrvantaZodaRid/thread.h"
#include "platform/foundation/environment.h"

namespace zodarid {

namespace {

constexpr std::string_view kSourceExtension = ".cc";

bool isTrimmed(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

void MsgFormatter::appendFileName(std::string& out, std::string_view path) {
  const auto slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t start = out.size();
  // One pass from the left, as a replace-all does: what the removals join is not looked at again.
  for (std::size_t i = 0; i < last.size();) {
    if (last.substr(i, kSourceExtension.size()) == kSourceExtension) {
      i += kSourceExtension.size();
    } else {
      out += last[i++];
    }
  }
  std::size_t begin = start, end = out.size();
  while (begin < end && isTrimmed(out[begin])) ++begin;
  while (end > begin && isTrimmed(out[end - 1])) --end;
  out.erase(end);
  out.erase(start, begin - start);
}

std::string MsgFormatter::fileName(std::string_view path) {
  std::string name;
  appendFileName(name, path);
  return name;
}

platform::DateFormatter& MsgFormatter::dateFormatter() {
  std::call_once(made_, [this] {
    auto formatter = std::make_unique<platform::DateFormatter>();
    formatter->setDateFormat("yy-MM-dd'T'HH:mm:ss.SSSZ");
    dateFormatter_ = std::move(formatter);
  });
  return *dateFormatter_;
}

void MsgFormatter::appendDate(std::string& out, double secondsSince1970) {
  platform::DateFormatter& formatter = dateFormatter();
  const auto millisecond = static_cast<std::int64_t>(std::floor(secondsSince1970 * 1000.0));
  formatLock_.access([&] {
    if (millisecond != cachedMillisecond_) {
      cachedText_ = formatter.string(platform::Date{secondsSince1970});
      cachedMillisecond_ = millisecond;
    }
    out += cachedText_;
  });
}

std::string MsgFormatter::label(const LogConfig& config, LogLevel level, std::string_view file,
                                std::string_view function, unsigned line) {
  const double now = platform::Clock::now();
  char thread[24], number[16];
  const char* threadEnd =
      std::to_chars(thread, thread + sizeof thread, Thread::currentSysID(), 16).ptr;
  const char* numberEnd = std::to_chars(number, number + sizeof number, line).ptr;

  const std::string_view tag = description(level);
  std::string out;
  out.reserve(tag.size() + config.category().size() + file.size() + function.size() + 64);
  out += tag;
  out += ' ';
  appendDate(out, now);
  out += ' ';
  out.append(thread, static_cast<std::size_t>(threadEnd - thread));
  out += ' ';
  out += config.category();
  out += ' ';
  appendFileName(out, file);
  out += ':';
  out.append(number, static_cast<std::size_t>(numberEnd - number));
  out += '.';
  out += function;
  out += ": ";
  return out;
}

std::string MsgFormatter::format(const LogConfig& config, LogLevel level, MessageProducer message,
                                 std::string_view file, std::string_view function, unsigned line) {
  std::string out = label(config, level, file, function, line);
  out += message();
  return out;
}

}  // namespace zodarid
