// The command-line convention every program of the project follows, on CLI11: the same --help
// layout, --version from the project's version, errors that name the option and the bad value, and
// exit status 2 for every usage error (0 after --help or --version).
//
// Header-only; link the INTERFACE target platform_cli (it brings CLI11 and ORVANTA_VERSION).
#pragma once

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#ifndef ORVANTA_VERSION
#error "link platform_cli: it defines ORVANTA_VERSION"
#endif

namespace platform::cli {

// The exit status of a usage error (an unknown option, a bad value, a missing argument).
inline constexpr int kUsageError = 2;

// The project's version, as --version prints it after the program's name.
inline constexpr const char* kVersion = ORVANTA_VERSION;

// Sets `app` up as every program of the project has it: -h/--help, --version ("<name> <version>",
// or `version` when given), options listed in one column width, and `footer` (exit statuses,
// environment) under the help. Subcommands added later inherit the layout. The validators below
// print no range of their own in the help: an option's description states it. Call before adding
// options; `app` is used on one thread.
inline void configure(CLI::App& app, std::string_view footer, std::string version = {}) {
  if (version.empty()) version = app.get_name() + " " + kVersion;
  app.set_help_flag("-h,--help", "print this help and exit");
  app.set_version_flag("--version", version, "print the version and exit");
  app.get_formatter()->column_width(30);
  app.footer(std::string(footer));
}

// Prints "<program>: <problem> (see --help)" on stderr and returns kUsageError, for usage problems
// found after parsing (options that do not go together, a value another option rules out).
inline int usageError(const CLI::App& app, std::string_view problem) {
  const CLI::App* root = &app;
  while (root->get_parent()) root = root->get_parent();
  std::cerr << root->get_name() << ": " << problem << " (see --help)" << std::endl;
  return kUsageError;
}

// Parses `argv` into `app`. Returns nothing when the program should go on, else its exit status:
// 0 after --help or --version (printed on stdout), kUsageError after a usage error (one line on
// stderr naming the option and the bad value).
inline std::optional<int> parse(CLI::App& app, int argc, const char* const* argv) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::CallForAllHelp&) {
    std::cout << app.help("", CLI::AppFormatMode::All);
    return 0;
  } catch (const CLI::CallForVersion& version) {
    std::cout << version.what() << std::endl;
    return 0;
  } catch (const CLI::ParseError& error) {
    return usageError(app, error.what());
  }
  return std::nullopt;
}

// The whole of `text` as a finite number, or nothing.
inline std::optional<double> number(const std::string& text) {
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value))
    return std::nullopt;
  return value;
}

namespace detail {

inline std::string quoted(const std::string& text) { return "'" + text + "'"; }

inline std::string numberText(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// The whole of `text` as an unsigned whole number, or nothing.
inline std::optional<std::uint64_t> wholeNumber(const std::string& text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace detail

// A TCP port: a whole number from 1 to 65535, or also 0 ("any free port") with `allowAny`.
// Refuses "--port: 'abc' is not a port number" and "--port: '99999' is not a port number (1 to
// 65535)".
inline CLI::Validator PortNumber(bool allowAny = false) {
  const std::string range = allowAny ? "0 to 65535, 0 for any free port" : "1 to 65535";
  return CLI::Validator(
      [allowAny, range](std::string& text) -> std::string {
        auto value = detail::wholeNumber(text);
        if (!value) return detail::quoted(text) + " is not a port number";
        if (*value > 65535 || (*value == 0 && !allowAny))
          return detail::quoted(text) + " is not a port number (" + range + ")";
        return {};
      },
      "", "PORT");
}

// A number of `unit` (e.g. "seconds") above `low` (or from it, with `lowIncluded`) and at most
// `high`: "--time-limit: 'abc' is not a number of seconds", "--time-limit: '0' is not a number of
// seconds above 0 and at most 3600".
inline CLI::Validator NumberIn(double low, double high, std::string unit,
                               bool lowIncluded = false) {
  const std::string what = "a number" + (unit.empty() ? std::string() : " of " + unit);
  const std::string range = (lowIncluded ? "from " : "above ") + detail::numberText(low) +
                            (lowIncluded ? " to " : " and at most ") + detail::numberText(high);
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        auto value = number(text);
        if (!value) return detail::quoted(text) + " is not " + what;
        if (*value > high || *value < low || (!lowIncluded && *value == low))
          return detail::quoted(text) + " is not " + what + " " + range;
        return {};
      },
      "", "NUMBER");
}

// A whole number from `low` to `high`: "--rows: '-1' is not a whole number from 0 to 100000000".
inline CLI::Validator WholeNumberIn(std::uint64_t low, std::uint64_t high) {
  const std::string range = "from " + std::to_string(low) + " to " + std::to_string(high);
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        auto value = detail::wholeNumber(text);
        if (!value || *value < low || *value > high)
          return detail::quoted(text) + " is not a whole number " + range;
        return {};
      },
      "", "WHOLE");
}

// A signed whole number of 64 bits: "--code: 'xyz' is not a whole number".
inline CLI::Validator WholeNumber() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        std::int64_t value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || error != std::errc() || end != text.data() + text.size())
          return detail::quoted(text) + " is not a whole number";
        return {};
      },
      "", "WHOLE");
}

// One of `choices`: "--theme: 'blue' is not one of light, dark".
inline CLI::Validator OneOf(std::vector<std::string> choices) {
  std::string list;
  for (const auto& choice : choices) list += (list.empty() ? "" : ", ") + choice;
  return CLI::Validator(
      [choices, list](std::string& text) -> std::string {
        for (const auto& choice : choices) {
          if (text == choice) return {};
        }
        return detail::quoted(text) + " is not one of " + list;
      },
      "", "CHOICE");
}

// A text that is not empty: "--out: a value is needed, not ''".
inline CLI::Validator NotEmpty() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        return text.empty() ? std::string("a value is needed, not ''") : std::string();
      },
      "", "TEXT");
}

}  // namespace platform::cli
