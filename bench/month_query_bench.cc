// The daily-challenge month query (loadMonthStates: open, query, merge, close) against the same
// statement with the same bounds on the same database file through the SQLite C API (open
// read-only, prepare, bind, step through every row reading its columns, finalize, close), both
// timed here with the same clock.
//
// usage: month_query_bench --database FILE [--runs N] [--results FILE]
// Rounds pair one run of ours with one run of the anchor, in alternating order. Prints the medians
// and appends "name\tours\tanchor\tunit\ttarget\tanchor name\tours spread\tanchor spread" to the
// results file (spread: the interquartile range).
#include <sqlite3.h>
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

// The interquartile range: the middle half of the runs lies within it.
double spread(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() * 3 / 4] - values[values.size() / 4];
}

volatile std::size_t gAnchorBytes = 0;

// The statement through the SQLite C API, in milliseconds; -1 on failure. `rows` is the count of
// rows it gave.
double anchorRun(const std::string& database, long long lower, long long upper, std::size_t& rows) {
  const auto start = std::chrono::steady_clock::now();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return -1;
  }
  sqlite3_stmt* statement = nullptr;
  const std::string_view query = widgets::DCWidgetHelper::monthQuery;
  bool ok = sqlite3_prepare_v2(db, query.data(), static_cast<int>(query.size()), &statement,
                               nullptr) == SQLITE_OK &&
            sqlite3_bind_int64(statement, 1, lower) == SQLITE_OK &&
            sqlite3_bind_int64(statement, 2, upper) == SQLITE_OK;
  rows = 0;
  std::size_t bytes = 0;
  int step = SQLITE_DONE;
  while (ok && (step = sqlite3_step(statement)) == SQLITE_ROW) {
    ++rows;
    for (int c = 0, n = sqlite3_column_count(statement); c < n; ++c) {
      const unsigned char* text = sqlite3_column_text(statement, c);
      bytes += text ? std::strlen(reinterpret_cast<const char*>(text)) : 0;
    }
  }
  ok = ok && step == SQLITE_DONE;
  sqlite3_finalize(statement);
  sqlite3_close(db);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  gAnchorBytes = bytes;  // what was read is used, so no step of the reading can be left out
  return ok ? ms : -1;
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
    const double shellMs = anchorRun(database, lower, upper, shellRows);
    if (round % 2 == 0) oursMs = timeOurs();
    if (shellMs < 0) {
      std::fprintf(stderr, "month_query_bench: the statement failed through the SQLite C API\n");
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
      "ours %.2f ms, SQLite C API %.2f ms, ratio %.3f\n",
      static_cast<long long>(year), static_cast<long long>(month), shellRows, keys, runs, oursMs,
      shellMs, oursMs / shellMs);
  if (!results.empty()) {
    std::ofstream(results, std::ios::app)
        << "widgets: month query, 1,000,000-row game database\t" << oursMs << "\t" << shellMs
        << "\tms\t1.05\tSQLite C API, same statement\t" << spread(ours) << "\t" << spread(shell)
        << "\n";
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
