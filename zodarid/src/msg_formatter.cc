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

std::string MsgFormatter::fileName(std::string_view path) {
  const auto slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // One pass from the left, as a replace-all does: what the removals join is not looked at again.
  std::string name;
  name.reserve(last.size());
  for (std::size_t i = 0; i < last.size();) {
    if (last.substr(i, kSourceExtension.size()) == kSourceExtension) {
      i += kSourceExtension.size();
    } else {
      name += last[i++];
    }
  }
  std::size_t begin = 0, end = name.size();
  while (begin < end && isTrimmed(name[begin])) ++begin;
  while (end > begin && isTrimmed(name[end - 1])) --end;
  return name.substr(begin, end - begin);
}

platform::DateFormatter& MsgFormatter::dateFormatter() {
  std::call_once(made_, [this] {
    auto formatter = std::make_unique<platform::DateFormatter>();
    formatter->setDateFormat("yy-MM-dd'T'HH:mm:ss.SSSZ");
    dateFormatter_ = std::move(formatter);
  });
  return *dateFormatter_;
}

std::string MsgFormatter::dateText(double secondsSince1970) {
  platform::DateFormatter& formatter = dateFormatter();
  const auto millisecond = static_cast<std::int64_t>(std::floor(secondsSince1970 * 1000.0));
  return formatLock_.access([&] {
    if (millisecond != cachedMillisecond_) {
      cachedText_ = formatter.string(platform::Date{secondsSince1970});
      cachedMillisecond_ = millisecond;
    }
    return cachedText_;
  });
}

std::string MsgFormatter::label(const LogConfig& config, LogLevel level, std::string_view file,
                                std::string_view function, unsigned line) {
  const std::string date = dateText(platform::Clock::now());
  const std::string name = fileName(file);
  char thread[24], number[16];
  const char* threadEnd =
      std::to_chars(thread, thread + sizeof thread, Thread::currentSysID(), 16).ptr;
  const char* numberEnd = std::to_chars(number, number + sizeof number, line).ptr;

  const std::string_view tag = description(level);
  std::string out;
  out.reserve(tag.size() + date.size() + config.category().size() + name.size() + function.size() +
              48);
  out += tag;
  out += ' ';
  out += date;
  out += ' ';
  out.append(thread, static_cast<std::size_t>(threadEnd - thread));
  out += ' ';
  out += config.category();
  out += ' ';
  out += name;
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
