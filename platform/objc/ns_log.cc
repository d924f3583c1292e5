// NSLog for Objective-C programs: the message a printf-style format makes (with %@ for an
// object's description) goes to the system log and, as on the phone, to stderr behind the date,
// the program's name and its process and thread ids.
#include <errno.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/foundation/environment.h"
#include "platform/objc/foundation.h"
#include "platform/objc/runtime.h"
#include "platform/oslog/os_log.h"
#include "platform/process/process.h"

namespace platform::objc {

namespace {

// Appends what snprintf makes of `spec` with `value`.
template <typename T>
void appendFormatted(std::string& out, const std::string& spec, T value) {
  char small[128];
  const int length = std::snprintf(small, sizeof small, spec.c_str(), value);
  if (length < 0) return;
  if (static_cast<std::size_t>(length) < sizeof small) {
    out.append(small, static_cast<std::size_t>(length));
    return;
  }
  std::string large(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(large.data(), large.size(), spec.c_str(), value);
  out.append(large.data(), static_cast<std::size_t>(length));
}

std::string objectText(id object) {
  if (!object) return "(null)";
  static SEL descriptionSelector = selector("description");
  AutoreleasePool pool;
  return stringFrom(send<id>(object, descriptionSelector)).value_or("(no description)");
}

bool isOneOf(char c, const char* set) {
  for (; *set; ++set) {
    if (*set == c) return true;
  }
  return false;
}

// The text of `format` with `arguments`: each conversion of printf (flags, width and precision,
// also as *, and the length modifiers hh h l ll q j z t L) takes its argument as printf does,
// %@ takes an object and inserts its description ("(null)" for nil); %n writes nothing. A
// conversion this does not know is copied as it is and takes no argument.
std::string formatMessage(const char* format, va_list arguments) {
  std::string out;
  for (const char* p = format; *p;) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    const char* start = p++;
    std::string spec = "%";
    while (*p && isOneOf(*p, "-+ #0'")) spec += *p++;
    auto number = [&] {
      if (*p == '*') {
        ++p;
        spec += std::to_string(va_arg(arguments, int));
        return;
      }
      while (*p >= '0' && *p <= '9') spec += *p++;
    };
    number();
    if (*p == '.') {
      spec += *p++;
      number();
    }
    std::string length;
    while (*p && isOneOf(*p, "hlqjztL")) length += *p++;
    const char conversion = *p ? *p++ : '\0';
    if (length == "q") length = "ll";
    spec += length;
    spec += conversion;
    switch (conversion) {
      case '%':
        out += '%';
        break;
      case '@':
        out += objectText(va_arg(arguments, id));
        break;
      case 'd':
      case 'i':
        if (length == "l" || length == "z" || length == "t") {
          appendFormatted(out, spec, va_arg(arguments, long));
        } else if (length == "ll" || length == "j") {
          appendFormatted(out, spec, va_arg(arguments, long long));
        } else {
          appendFormatted(out, spec, va_arg(arguments, int));
        }
        break;
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        if (length == "l" || length == "z" || length == "t") {
          appendFormatted(out, spec, va_arg(arguments, unsigned long));
        } else if (length == "ll" || length == "j") {
          appendFormatted(out, spec, va_arg(arguments, unsigned long long));
        } else {
          appendFormatted(out, spec, va_arg(arguments, unsigned int));
        }
        break;
      case 'c':
        appendFormatted(out, spec, va_arg(arguments, int));
        break;
      case 's':
        appendFormatted(out, spec, va_arg(arguments, const char*));
        break;
      case 'p':
        appendFormatted(out, spec, va_arg(arguments, void*));
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (length == "L") {
          appendFormatted(out, spec, va_arg(arguments, long double));
        } else {
          appendFormatted(out, spec, va_arg(arguments, double));
        }
        break;
      case 'n':
        va_arg(arguments, void*);
        break;
      default:
        out.append(start, static_cast<std::size_t>(p - start));
        break;
    }
  }
  return out;
}

void logMessage(id format, va_list arguments) {
  const std::string text = stringFrom(format).value_or("");
  va_list copy;
  va_copy(copy, arguments);
  const std::string message = formatMessage(text.c_str(), copy);
  va_end(copy);

  OSLog("", "").log(OSLogType::default_, message);

  const double now = Clock::now();
  const std::time_t seconds = static_cast<std::time_t>(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
  const int milliseconds = static_cast<int>((now - static_cast<double>(seconds)) * 1000);
  std::uint64_t thread = 0;
  pthread_threadid_np(pthread_self(), &thread);
  char prefix[96];
  std::snprintf(prefix, sizeof prefix, "%s.%03d %s[%d:%llu] ", date, milliseconds,
                program_invocation_short_name, static_cast<int>(getpid()),
                static_cast<unsigned long long>(thread));
  const std::string line = prefix + message + "\n";
  // One write, so lines of several threads do not interleave.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace
}  // namespace platform::objc

extern "C" [[gnu::visibility("default")]] void NSLogv(id format, va_list arguments) {
  platform::objc::logMessage(format, arguments);
}

extern "C" [[gnu::visibility("default")]] void NSLog(id format, ...) {
  va_list arguments;
  va_start(arguments, format);
  NSLogv(format, arguments);
  va_end(arguments);
}
