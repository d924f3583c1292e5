// The shared command-line convention: what its validators accept and refuse, and the exit status
// and text of parse() for help, version and usage errors.
#include "platform/cli/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

namespace cli = platform::cli;

// What parse() returned and printed for one command line of a small program.
struct Outcome {
  // Empty when parse() lets the program go on; otherwise the exit status it asks for, which these
  // tests expect to be 0 for help and version and 2 for usage errors.
  std::optional<int> status;
  std::string out;
  std::string err;
};

// Builds a fresh app for each command line, so no parsed value or option state carries over
// between cases. Each of the five options uses a different validator, and both output streams are
// captured while parse() runs.
Outcome parseWith(std::vector<std::string> args) {
  CLI::App app{"A test program.", "demo"};
  cli::configure(app, "Exit status: 0 done, 2 bad usage.");
  int port = 0;
  double limit = 30;
  std::uint64_t rows = 0;
  std::string theme = "light";
  long long code = 0;
  app.add_option("--port", port, "port to listen on, 1 to 65535")->check(cli::PortNumber());
  app.add_option("--time-limit", limit, "seconds, above 0 and at most 3600")
      ->check(cli::NumberIn(0, 3600, "seconds"));
  app.add_option("--rows", rows, "rows")->check(cli::WholeNumberIn(0, 100));
  app.add_option("--theme", theme, "theme")->check(cli::OneOf({"light", "dark"}));
  app.add_option("--code", code, "code")->check(cli::WholeNumber());
  // The first entry is the program name, which matches the app name, so error messages start with
  // "demo:". The other pointers point into `args`, which outlives the parse.
  std::vector<const char*> argv{"demo"};
  for (const auto& arg : args) argv.push_back(arg.c_str());
  std::ostringstream out, err;
  // Swaps the stream buffers rather than the streams, so whatever parse() prints to std::cout or
  // std::cerr lands in the string streams. The old buffers go back before the text is read.
  auto* oldOut = std::cout.rdbuf(out.rdbuf());
  auto* oldErr = std::cerr.rdbuf(err.rdbuf());
  Outcome outcome;
  outcome.status = cli::parse(app, static_cast<int>(argv.size()), argv.data());
  std::cout.rdbuf(oldOut);
  std::cerr.rdbuf(oldErr);
  outcome.out = out.str();
  outcome.err = err.str();
  return outcome;
}

TEST(CommandLine, UsageErrorsNameTheOptionAndTheValueWithStatus2) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // Each `says` is a substring expected in stderr. Port 0 is refused because the range starts at
  // 1. A time limit of 0 is refused because the range is open at 0. 9223372036854775808 is one
  // above the largest long long, so it overflows. "1.0" is refused even though its value is whole.
  // The last three cases are a missing value, an unknown option and a stray argument.
  const Case cases[] = {
      {{"--port", "abc"}, "demo: --port: 'abc' is not a port number (see --help)"},
      {{"--port", "99999"}, "--port: '99999' is not a port number (1 to 65535)"},
      {{"--port", "0"}, "--port: '0' is not a port number (1 to 65535)"},
      {{"--port", "-1"}, "--port: '-1' is not a port number"},
      {{"--port=8080x"}, "--port: '8080x' is not a port number"},
      {{"--time-limit", "0"},
       "--time-limit: '0' is not a number of seconds above 0 and at most 3600"},
      {{"--time-limit", "3601"}, "'3601' is not a number of seconds above 0 and at most 3600"},
      {{"--time-limit", "nan"}, "--time-limit: 'nan' is not a number of seconds"},
      {{"--time-limit", "inf"}, "--time-limit: 'inf' is not a number of seconds"},
      {{"--rows", "101"}, "--rows: '101' is not a whole number from 0 to 100"},
      {{"--rows", "1.5"}, "--rows: '1.5' is not a whole number from 0 to 100"},
      {{"--theme", "blue"}, "--theme: 'blue' is not one of light, dark"},
      {{"--code", "xyz"}, "--code: 'xyz' is not a whole number"},
      {{"--code", "9223372036854775808"}, "--code: '9223372036854775808' is not a whole number"},
      {{"--code", "1.0"}, "--code: '1.0' is not a whole number"},
      {{"--port"}, "--port"},
      {{"--colour", "red"}, "--colour"},
      {{"extra"}, "extra"},
  };
  // SCOPED_TRACE labels any failure with the case's first argument.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    auto outcome = parseWith(c.args);
    EXPECT_EQ(outcome.status, std::optional<int>(2));
    EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
    // Checks that the only newline is the last character, so the message is a single line. An
    // empty err would also pass here, because find() returns npos and 0 - 1 wraps to npos, but the
    // substring check above catches that.
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
    EXPECT_EQ(outcome.out, "");
  }
}

TEST(CommandLine, HelpAndVersionExitZeroOnStdout) {
  struct Case {
    std::vector<std::string> args;
    std::vector<const char*> says;
  };
  // Help prints the description, each option's help text and the footer passed to configure().
  // "-h" is the short form of "--help". Version prints the program name followed by cli::kVersion.
  const Case cases[] = {
      {{"--help"}, {"A test program.", "--port", "1 to 65535", "Exit status: 0 done"}},
      {{"-h"}, {"--time-limit", "above 0 and at most 3600"}},
      {{"--version"}, {"demo ", cli::kVersion}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    auto outcome = parseWith(c.args);
    EXPECT_EQ(outcome.status, std::optional<int>(0));
    EXPECT_EQ(outcome.err, "");
    for (const char* text : c.says) EXPECT_NE(outcome.out.find(text), std::string::npos) << text;
  }
}

TEST(CommandLine, GoodValuesGoOn) {
  // Boundary values that must pass: 65535 and 3600 are the inclusive tops of their ranges, rows 0
  // and 100 are both ends of 0 to 100, 0.5 is above 0, and -9223372036854775808 is the smallest
  // long long. An empty command line also goes on.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {},
           {"--port", "65535"},
           {"--time-limit", "0.5", "--rows", "0", "--theme", "dark"},
           {"--time-limit=3600", "--rows=100"},
           {"--code", "-9223372036854775808"}}) {
    auto outcome = parseWith(args);
    EXPECT_EQ(outcome.status, std::nullopt) << outcome.err;
  }
  // A bare app without configure(). PortNumber(true) accepts 0, which the default PortNumber
  // refuses in the cases above.
  CLI::App app{"", "demo"};
  int port = 0;
  app.add_option("--port", port)->check(cli::PortNumber(/*allowAny=*/true));
  const char* argv[] = {"demo", "--port", "0"};
  EXPECT_EQ(cli::parse(app, 3, argv), std::nullopt);
}

}  // namespace
