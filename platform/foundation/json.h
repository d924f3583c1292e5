// JSON reading and writing in the platform's own format.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"

namespace platform {

// Reads and writes JSON text. Stateless; safe from any thread.
struct JSONSerialization {
  enum WritingOptions : unsigned {
    prettyPrinted = 1u << 0,    // 2-space indent, "key" : value
    sortedKeys = 1u << 1,       // keys in byte order
    fragmentsAllowed = 1u << 2  // a top-level value that is neither array nor dictionary
  };
  // Reading options; fragmentsAllowed (above) also allows a top-level fragment when reading.
  enum ReadingOptions : unsigned {
    mutableContainers = 1u << 0,  // no effect here: values are always mutable copies
    mutableLeaves = 1u << 1,      // no effect here
  };

  // Parses UTF-8 JSON text. Objects become Dictionary (a repeated key keeps the last value),
  // integers Integer (or Unsigned above the signed range), other numbers Double. Returns nothing
  // when the text is not valid JSON.
  static std::optional<Value> jsonObject(std::string_view text);
  // Parses as above, honouring reading `options`: without fragmentsAllowed a top-level value that
  // is neither array nor dictionary is refused. On failure returns nothing and, when `error` is
  // given, stores the reader's error there (NSCocoaErrorDomain, NSPropertyListReadCorruptError).
  static std::optional<Value> jsonObject(std::string_view text, unsigned options, Error* error);

  // Whether `value` can be written: a top-level array or dictionary (any value with
  // fragmentsAllowed) holding only null, booleans, finite numbers, text, arrays and dictionaries.
  static bool isValidJSONObject(const Value& value, unsigned options = 0);

  // Whether every text in `value`, dictionary keys included, is well-formed UTF-8.
  static bool hasOnlyUTF8Text(const Value& value);

  // Writes `value` as JSON text: compact unless prettyPrinted, "/" escaped as "\/", keys in
  // insertion order unless sortedKeys. Returns nothing when !isValidJSONObject(value, options)
  // or a text is not UTF-8. What it writes reads back equal (numbers by value).
  static std::optional<std::string> data(const Value& value, unsigned options = 0);

  // Appends `text` to `out` as a JSON string: in double quotes, with the double quote, backslash
  // and control characters escaped, and "/" as "\/" when `escapeSlash` (the writer's own form).
  static void appendQuoted(std::string& out, std::string_view text, bool escapeSlash = true);

  // A copy of `value` that data() can always write: bytes become "<n> bytes", objects their
  // description, non-finite numbers null, and dates what `date` makes of them (default: seconds
  // since 1970). For printing values that were not made as JSON.
  static Value printable(const Value& value,
                         const std::function<Value(const Date&)>& date = nullptr);
  // Writes as above; on failure returns nothing and, when `error` is given, stores the writer's
  // error there (NSCocoaErrorDomain, NSPropertyListWriteInvalidError).
  static std::optional<std::string> data(const Value& value, unsigned options, Error* error);
};

}  // namespace platform
