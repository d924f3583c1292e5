/*
 * Checks that stringWithFormat fills %lld, %d and %@ from a list of integer or string arguments,
 * in order or by 1-based position as in %2$@, turns %% into one percent sign, and leaves any
 * placeholder it cannot fill exactly as written.
 */
#include "platform/foundation/string_format.h"

#include <gtest/gtest.h>

namespace {

using platform::FormatArgument;
using platform::stringWithFormat;

TEST(StringFormat, FillsPlaceholdersInOrderAndByPosition) {
  struct Case {
    const char* format;
    std::vector<FormatArgument> arguments;
    const char* expected;
  };
  // %@ also takes an integer, while %lld given text stays unfilled; an unknown conversion such as
  // %f consumes no argument, so the following %@ still gets "a"; positions 0 and past the list
  // stay verbatim, and surplus arguments are ignored.
  const Case cases[] = {
      {"%lld days", {std::int64_t{5}}, "5 days"},
      {"%lld", {std::int64_t{-12}}, "-12"},
      {"%@", {std::string("Mon")}, "Mon"},
      {"%@ and %d", {std::string("a"), std::int64_t{2}}, "a and 2"},
      {"%2$@ before %1$lld", {std::int64_t{1}, std::string("two")}, "two before 1"},
      {"100%% of %@", {std::string("it")}, "100% of it"},
      {"%@ takes numbers too", {std::int64_t{7}}, "7 takes numbers too"},
      // What cannot be filled stays as written.
      {"%lld", {}, "%lld"},
      {"%lld", {std::string("text")}, "%lld"},
      {"%3$@", {std::string("a")}, "%3$@"},
      {"%0$@", {std::string("a")}, "%0$@"},
      {"%f and %@", {std::string("a")}, "%f and a"},
      {"ends with %", {}, "ends with %"},
      {"no placeholders", {std::int64_t{1}}, "no placeholders"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(stringWithFormat(c.format, c.arguments), c.expected);
  }
}

}  // namespace
