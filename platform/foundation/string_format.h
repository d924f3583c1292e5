// Printf-style formats of localized texts: "%lld days", "%@", "%2$@ %1$lld".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

// One argument of a format: an integer (for %lld, %ld, %d) or a text (for %@).
using FormatArgument = std::variant<std::int64_t, std::string>;

// `format` with its placeholders replaced by `arguments` in order, or by position with "%N$":
// %lld, %ld, %d and %i write an integer in decimal, %@ writes a text or an integer, %% writes
// "%". A placeholder without an argument of a fitting kind, and any other conversion, stays as
// written. Stateless; safe from any thread.
std::string stringWithFormat(std::string_view format, const std::vector<FormatArgument>& arguments);

}  // namespace platform
