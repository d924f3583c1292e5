// grid-widget-fixture: writes a game database and the record files the widgets read.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "GridWidgets/widget_settings.h"
#include "game_fixture.h"
#include "platform/cli/command_line.h"
#include "platform/foundation/environment.h"

namespace {

namespace cli = platform::cli;

// The folder the widgets read their files from: the app group's container's document folder.
std::filesystem::path widgetDocumentFolder() {
  // Built under platformHome(); it is the same path that the help text for --out names.
  return platform::platformHome() / "AppGroups" / std::string(widgets::appGroupIdentifier) /
         "Library" / "Document";
}

// Parses the options into FixtureOptions, picks the folder and writes the fixture; the returned
// value becomes the exit status.
int run(int argc, char** argv) {
  fixtures::FixtureOptions options;
  std::string out;
  CLI::App app{
      "Writes Sudoku.db (N games over the two years up to today), operationRecord.json and "
      "settings.json where the widgets read them, the same files for the same N, S, PLATFORM_NOW "
      "and TZ, and prints the paths it wrote.",
      "grid-widget-fixture"};
  cli::configure(app,
                 "Environment: PLATFORM_HOME (the simulator home holding the app group's "
                 "container), PLATFORM_NOW, TZ.\n"
                 "Exit status: 0 written, 1 failed, 2 bad usage.");
  // Both --rows and --seed are required, and WholeNumberIn turns -1, 100000001 or a non-number
  // into a usage error.
  app.add_option("--rows", options.rows, "number of game rows, 0 to 100000000")
      ->required()
      ->check(cli::WholeNumberIn(0, 100'000'000));
  app.add_option("--seed", options.seed, "seed of the pseudo-random content, 0 to 2^64-1")
      ->required()
      ->check(cli::WholeNumberIn(0, UINT64_MAX));
  app.add_option("--out", out,
                 "target folder, created when missing (default: the app group's container, "
                 "$PLATFORM_HOME/AppGroups/" +
                     std::string(widgets::appGroupIdentifier) + "/Library/Document)")
      ->check(cli::NotEmpty());
  app.add_option("--theme", options.theme, "settings.json theme: light (default) or dark")
      ->check(cli::OneOf({"light", "dark"}));
  // parse gives a status when the run must stop here, as for --help, --version or bad usage.
  if (auto status = cli::parse(app, argc, argv)) return *status;
  // A clock environment that the platform rejects counts as bad usage, and it is checked before
  // anything is written.
  if (auto clock = platform::Clock::environmentProblem()) {
    std::cerr << "grid-widget-fixture: " << *clock << std::endl;
    return 2;
  }
  const std::filesystem::path folder =
      out.empty() ? widgetDocumentFolder() : std::filesystem::path(out);
  std::string error;
  if (!fixtures::writeFixture(folder, options, &error)) {
    std::cerr << "grid-widget-fixture: " << error << std::endl;
    return 1;
  }
  // Paths are printed only after all three files were written.
  for (const char* name : {"Sudoku.db", "operationRecord.json", "settings.json"}) {
    std::cout << "wrote " << (folder / name).string() << "\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // An exception escaping run becomes status 1 with the program's prefix.
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "grid-widget-fixture: %s\n", e.what());
    return 1;
  }
}
