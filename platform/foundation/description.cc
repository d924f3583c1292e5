/*
 * Builds the text form of a Value by recursive descent into one output string. write() dispatches
 * on the kind; arrays and dictionaries call back into it with nested set, which puts quotes around
 * text inside collections while top-level text stays bare. Dates go through the civil-day
 * conversion and are always shown in UTC.
 */
#include "platform/foundation/description.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/foundation/civil_days.h"

namespace platform {

namespace {

void quoted(std::string& out, const std::string& text) {
  out += '"';
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          char buffer[16];
          std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned char>(c));
          out += buffer;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// "yyyy-MM-dd HH:mm:ss +0000" in the proleptic Gregorian calendar, for every instant whole
// seconds of 64 bits can count (the year unpadded, with a sign before year 0);
// an instant beyond them, or not finite, as its number of seconds since 1970.
void writeDate(std::string& out, double secondsSince1970) {
  // Flooring first keeps times before 1970 on the right second: -0.5 floors to -1, which prints
  // 1969-12-31 23:59:59.
  const double floored = std::floor(secondsSince1970);
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  // Written as a negated range so that NaN, for which every comparison is false, also takes this
  // branch.
  if (!(floored >= -kLimit && floored < kLimit)) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, secondsSince1970);
    out.append(buffer, result.ptr);
    return;
  }
  const auto seconds = static_cast<std::int64_t>(floored);
  std::int64_t days = seconds / 86400, rest = seconds % 86400;
  // Division truncates toward zero: for -1 second, days is 0 and rest -1, corrected here to day -1
  // at 86399 seconds.
  if (rest < 0) rest += 86400, --days;
  const detail::CivilDate date = detail::civilFromDays(days);
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%lld-%02lld-%02lld %02lld:%02lld:%02lld +0000",
                static_cast<long long>(date.year), static_cast<long long>(date.month),
                static_cast<long long>(date.day), static_cast<long long>(rest / 3600),
                static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
  out += buffer;
}

void write(std::string& out, const Value& value, bool nested);

void writeDictionary(std::string& out, const Dictionary& dictionary) {
  if (dictionary.empty()) {
    // An empty dictionary prints "[:]", which keeps it apart from an empty array's "[]".
    out += "[:]";
    return;
  }
  out += '[';
  bool first = true;
  for (const auto& [key, member] : dictionary) {
    if (!first) out += ", ";
    first = false;
    quoted(out, key);
    out += ": ";
    write(out, member, true);
  }
  out += ']';
}

void write(std::string& out, const Value& value, bool nested) {
  switch (value.kind()) {
    case Value::Kind::Null:
      out += "<null>";
      return;
    case Value::Kind::Bool:
      out += *value.asBool() ? "true" : "false";
      return;
    case Value::Kind::Integer:
      out += std::to_string(*value.asInt64());
      return;
    case Value::Kind::Unsigned:
      out += std::to_string(*value.asUInt64());
      return;
    case Value::Kind::Double: {
      double d = *value.asDouble();
      char buffer[64];
      auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
      std::string text(buffer, result.ptr);
      // The shortest text of 3.0 is "3", so ".0" is added; "0.5" and "1e+20" already show a
      // double, and infinities and NaN get no suffix.
      if (std::isfinite(d) && text.find_first_of(".e") == std::string::npos) text += ".0";
      out += text;
      return;
    }
    case Value::Kind::String:
      // Only the top-level call passes nested = false; every array item and dictionary member is
      // written with true.
      if (nested) {
        quoted(out, *value.asString());
      } else {
        out += *value.asString();
      }
      return;
    case Value::Kind::Data:
      // Only the byte count is shown, never the contents.
      out += std::to_string(value.asData()->size()) + " bytes";
      return;
    case Value::Kind::Date:
      writeDate(out, value.asDate()->secondsSince1970);
      return;
    case Value::Kind::Array: {
      out += '[';
      bool first = true;
      for (const Value& item : *value.asArray()) {
        if (!first) out += ", ";
        first = false;
        write(out, item, true);
      }
      out += ']';
      return;
    }
    case Value::Kind::Dictionary:
      writeDictionary(out, *value.asDictionary());
      return;
    case Value::Kind::Object:
      out += value.asObject()->description;
      return;
  }
}

}  // namespace

std::string description(const Value& value) {
  std::string out;
  write(out, value, false);
  return out;
}

std::string description(const Dictionary& dictionary) {
  std::string out;
  writeDictionary(out, dictionary);
  return out;
}

}  // namespace platform
