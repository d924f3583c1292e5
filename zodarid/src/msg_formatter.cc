/*
 * Builds each log line as "level date thread category file:line.function: " followed by the
 * message. The date formatter is made once on first use, and the date text is cached per
 * millisecond under formatLock_ so lines in the same millisecond share it. File paths keep only
 * their last component with every ".cc" removed, and Unicode white space is trimmed only when an
 * end is not a plain ASCII character.
 */
#include "msg_formatter.h"

#include <charconv>
#include <cmath>

#include "OrvantaZodaRid/thread.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/grapheme_clusters.h"

namespace zodarid {

namespace {

constexpr std::string_view kSourceExtension = ".cc";

}  // namespace

// Every occurrence is removed, not only a suffix: "src/a.cc" gives "a", and "b.ccc" gives "bc".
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
  // Unicode's white space and line breaks, as the message splitter counts them. Most names start
  // and end with an ASCII letter, which settles it.
  const std::string_view name(out.data() + start, out.size() - start);
  const auto plain = [](char c) {
    return static_cast<unsigned char>(c) < 0x80 && c != ' ' && (c < '\t' || c > '\r');
  };
  // An empty name, or one whose two ends are ASCII and not white space, cannot need trimming, so
  // the Unicode trim is skipped.
  if (name.empty() || (plain(name.front()) && plain(name.back()))) return;
  const std::string_view trimmed = platform::trimmingWhitespace(name);
  const auto begin = start + static_cast<std::size_t>(trimmed.data() - name.data());
  // The tail is erased first so the offsets of the front part are still valid for the second
  // erase.
  out.erase(begin + trimmed.size());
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
    // The pattern gives a two-digit year, milliseconds and a numeric zone offset.
    formatter->setDateFormat("yy-MM-dd'T'HH:mm:ss.SSSZ");
    dateFormatter_ = std::move(formatter);
  });
  return *dateFormatter_;
}

void MsgFormatter::appendDate(std::string& out, double secondsSince1970) {
  platform::DateFormatter& formatter = dateFormatter();
  // floor keeps times before 1970 in the earlier millisecond; two calls in the same millisecond
  // reuse cachedText_ without formatting.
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
  // The thread identifier is written in hexadecimal, the line below in decimal.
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
  // The message is produced only here, after the label is built.
  out += message();
  return out;
}

}  // namespace zodarid
