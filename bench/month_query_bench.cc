// The daily-challenge month query (loadMonthStates: open, query, merge, close) against the
// sqlite3 shell running the same statement with the same bounds on the same database file.
//
// usage: month_query_bench --database FILE [--runs N] [--results FILE]
// Rounds pair one run of ours with one shell process, in alternating order; the shell's own timer
// (".timer on") times its statement. Prints the medians and appends
// "name\tours\tanchor\tunit\ttarget\tanchor name" to the results file.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GridWidgets/widget_settings.h"
#include "calendar_extensions.h"
#include "dc_widget_helper.h"
#include "platform/foundation/environment.h"

namespace {

namespace fs = std::filesystem;
using Component = platform::Calendar::Component;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The statement's real time as the shell's timer reports it, in milliseconds; -1 on failure.
double shellRun(const std::string& database, const fs::path& script, std::size_t& rows) {
  const std::string command = "sqlite3 -readonly '" + database + "' < '" + script.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char line[512];
  double seconds = -1;
  rows = 0;
  while (std::fgets(line, sizeof line, pipe)) {
    if (std::strncmp(line, "Run Time: real ", 15) == 0) {
      seconds = std::strtod(line + 15, nullptr);
    } else {
      ++rows;
    }
  }
  return pclose(pipe) == 0 && seconds >= 0 ? seconds * 1000 : -1;
}

int run(int argc, char** argv) {
  std::string database, results;
  int runs = 31;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string arg = argv[i];
    if (arg == "--database")
      database = argv[i + 1];
    else if (arg == "--runs")
      runs = std::max(1, std::atoi(argv[i + 1]));
    else if (arg == "--results")
      results = argv[i + 1];
  }
  if (database.empty() || !fs::is_regular_file(database)) {
    std::fprintf(stderr, "usage: month_query_bench --database FILE [--runs N] [--results FILE]\n");
    return 2;
  }
  database = fs::absolute(database).string();

  // A simulator home whose app-group container holds the database.
  char homeTemplate[] = "/tmp/month-query-bench-XXXXXX";
  if (!mkdtemp(homeTemplate)) return 1;
  const fs::path home = homeTemplate;
  const fs::path documents =
      home / "AppGroups" / std::string(widgets::appGroupIdentifier) / "Library" / "Document";
  fs::create_directories(documents);
  fs::create_symlink(database, documents / "Sudoku.db");
  setenv("PLATFORM_HOME", home.c_str(), 1);

  // This month and its window, as loadMonthStates forms them.
  auto calendar = widgets::gregorian();
  const platform::Date now{platform::Clock::now()};
  const auto year = *calendar.component(Component::year, now);
  const auto month = *calendar.component(Component::month, now);
  const auto first = *calendar.date({.year = year, .month = month, .day = 1});
  const auto last = *calendar.date(Component::day, -1, *calendar.date(Component::month, 1, first));
  const auto lower = static_cast<long long>(widgets::startOfDay(first).secondsSince1970);
  const auto upper = static_cast<long long>(
      calendar.date(Component::day, 1, widgets::startOfDay(last))->secondsSince1970);

  const fs::path script = home / "query.sql";
  std::ofstream(script) << ".timer on\n.parameter set ?1 " << lower << "\n.parameter set ?2 "
                        << upper << "\n"
                        << widgets::DCWidgetHelper::monthQuery << ";\n";

  std::vector<double> ours, shell;
  std::size_t keys = 0, shellRows = 0;
  // Two warm-up rounds fill the page cache; the order alternates so neither side always runs
  // second on a warm CPU.
  auto timeOurs = [&] {
    const auto start = std::chrono::steady_clock::now();
    keys = widgets::DCWidgetHelper::loadMonthStates(year, month).size();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  };
  for (int round = -2; round < runs; ++round) {
    double oursMs = round % 2 ? timeOurs() : 0;
    const double shellMs = shellRun(database, script, shellRows);
    if (round % 2 == 0) oursMs = timeOurs();
    if (shellMs < 0) {
      std::fprintf(stderr, "month_query_bench: the sqlite3 shell failed (is it installed?)\n");
      fs::remove_all(home);
      return 1;
    }
    if (round >= 0) {
      ours.push_back(oursMs);
      shell.push_back(shellMs);
    }
  }
  fs::remove_all(home);

  const double oursMs = median(ours), shellMs = median(shell);
  std::printf(
      "month query %lld-%02lld: %zu rows in the window, %zu dates; median of %d: "
      "ours %.2f ms, sqlite3 shell %.2f ms, ratio %.3f\n",
      static_cast<long long>(year), static_cast<long long>(month), shellRows, keys, runs, oursMs,
      shellMs, oursMs / shellMs);
  if (!results.empty()) {
    std::ofstream(results, std::ios::app)
        << "widgets: month query, 1,000,000-row game database\t" << oursMs << "\t" << shellMs
        << "\tms\t1.05\tsqlite3 shell, same statement\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "month_query_bench: %s\n", e.what());
    return 1;
  }
}
