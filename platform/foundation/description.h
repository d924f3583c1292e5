// How the platform prints values: the text form of dictionaries, arrays, text and bytes.
#pragma once

#include <string>

#include "platform/foundation/value.h"

namespace platform {

// The platform's standard text form of a value, as string interpolation prints it:
// a dictionary as ["key": value, ...] in its iteration order ([:] when empty), an array as
// [a, b], text inside a collection in double quotes with \" \\ \n \r \t and \u{XX} escapes
// (bare at the top level), integers in decimal, booleans as true/false, doubles in their
// shortest form with ".0" when whole, bytes as "<n> bytes", null as <null>, a date as
// "yyyy-MM-dd HH:mm:ss +0000", an object by its own description.
std::string description(const Value& value);
std::string description(const Dictionary& dictionary);

}  // namespace platform
