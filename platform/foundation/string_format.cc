/*
 * Scans the format once, copying plain characters and replacing each placeholder it can fill with
 * its argument. Unnumbered placeholders take arguments in turn through a counter that numbered
 * ones leave alone. A placeholder it cannot fill costs only its "%", which is copied; the scan
 * goes on at the next character, so the rest of the placeholder reappears as text.
 */
#include "platform/foundation/string_format.h"

#include <cctype>

namespace platform {

std::string stringWithFormat(std::string_view format,
                             const std::vector<FormatArgument>& arguments) {
  std::string out;
  out.reserve(format.size());
  std::size_t next = 0;  // the argument an unnumbered placeholder takes
  std::size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    if (c != '%' || i + 1 >= format.size()) {
      out += c;
      ++i;
      continue;
    }
    if (format[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    // "%" [N "$"] conversion
    std::size_t j = i + 1;
    std::size_t position = 0;
    std::size_t digitsEnd = j;
    while (digitsEnd < format.size() && std::isdigit(static_cast<unsigned char>(format[digitsEnd])))
      ++digitsEnd;
    bool positional = false;
    // Digits count as a position only when a "$" follows. "%12d" has none, so it reads as the
    // unnumbered conversion "12d", which matches nothing and stays as written.
    if (digitsEnd > j && digitsEnd < format.size() && format[digitsEnd] == '$') {
      // Stops adding digits once the position exceeds the argument count, so a long run of digits
      // cannot overflow; such a position finds no argument anyway.
      for (std::size_t k = j; k < digitsEnd && position <= arguments.size(); ++k)
        position = position * 10 + static_cast<std::size_t>(format[k] - '0');
      positional = true;
      j = digitsEnd + 1;
    }
    bool integer = false, object = false;
    std::size_t end = j;
    for (std::string_view conversion : {"lld", "ld", "d", "i"}) {
      if (format.substr(j, conversion.size()) == conversion) {
        integer = true;
        end = j + conversion.size();
        break;
      }
    }
    if (!integer && j < format.size() && format[j] == '@') {
      object = true;
      end = j + 1;
    }
    // Example: "%2$@ %1$lld" with {7, "x"} gives "x 7". Position 0, as in "%0$@", finds no
    // argument.
    const std::size_t index = positional ? position - 1 : next;
    const FormatArgument* argument =
        (positional && position == 0) || index >= arguments.size() ? nullptr : &arguments[index];
    bool written = false;
    if (argument && integer && std::holds_alternative<std::int64_t>(*argument)) {
      out += std::to_string(std::get<std::int64_t>(*argument));
      written = true;
    } else if (argument && object) {
      out += std::holds_alternative<std::string>(*argument)
                 ? std::get<std::string>(*argument)
                 : std::to_string(std::get<std::int64_t>(*argument));
      written = true;
    }
    if (!written) {
      out += c;
      ++i;
      continue;
    }
    if (!positional) ++next;
    i = end;
  }
  return out;
}

}  // namespace platform
