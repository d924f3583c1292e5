// grid-widget-fixture: writes a game database and the record files the widgets read.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "game_fixture.h"

namespace {

constexpr const char* kUsage =
    "usage: grid-widget-fixture --rows N --seed S --out DIR [--theme light|dark]\n"
    "  Writes Sudoku.db (N games over the two years up to today), operationRecord.json and\n"
    "  settings.json into DIR, the same files for the same N, S, PLATFORM_NOW and TZ.\n"
    "  --rows N     number of game rows, 0 to 100000000\n"
    "  --seed S     seed of the pseudo-random content, 0 to 2^64-1\n"
    "  --out DIR    target folder (created when missing), e.g. the container's Library/Document\n"
    "  --theme T    settings.json theme: light (default) or dark\n";

int badInput(const std::string& message) {
  std::fprintf(stderr, "grid-widget-fixture: %s (see --help)\n", message.c_str());
  return 2;
}

bool parseCount(std::string_view text, std::uint64_t& value) {
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

int run(int argc, char** argv) {
  fixtures::FixtureOptions options;
  bool haveRows = false, haveSeed = false;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg != "--rows" && arg != "--seed" && arg != "--out" && arg != "--theme") {
      return badInput("unknown argument '" + std::string(arg) + "'");
    }
    if (i + 1 >= argc) return badInput(std::string(arg) + " needs a value");
    std::string_view value = argv[++i];
    if (arg == "--rows") {
      if (!parseCount(value, options.rows) || options.rows > 100'000'000) {
        return badInput("--rows wants a whole number from 0 to 100000000, not '" +
                        std::string(value) + "'");
      }
      haveRows = true;
    } else if (arg == "--seed") {
      if (!parseCount(value, options.seed)) {
        return badInput("--seed wants a whole number from 0 to 2^64-1, not '" + std::string(value) +
                        "'");
      }
      haveSeed = true;
    } else if (arg == "--out") {
      if (value.empty()) return badInput("--out wants a folder");
      out = value;
    } else {
      if (value != "light" && value != "dark") {
        return badInput("--theme wants light or dark, not '" + std::string(value) + "'");
      }
      options.theme = value;
    }
  }
  if (!haveRows || !haveSeed || out.empty())
    return badInput("--rows, --seed and --out are required");
  std::string error;
  if (!fixtures::writeFixture(out, options, &error)) {
    std::fprintf(stderr, "grid-widget-fixture: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "grid-widget-fixture: %s\n", e.what());
    return 1;
  }
}
