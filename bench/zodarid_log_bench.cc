// Base kit logging against spdlog, side by side:
//   - a log call below the logger's level, and one on a disabled logger, vs. spdlog's call below
//     its level and an empty loop;
//   - N enabled lines of 200 bytes written to the system log vs. spdlog writing the same lines
//     to the same place: its systemd sink where journald runs, else its file sink on the
//     simulator's log file; each side's time includes getting every line to its destination;
//   - splitting a 100 kB message into chunks vs. a bare ICU walk over its characters.
// Appends result rows (name, ours, anchor, unit, target ratio, anchor) to --results FILE, and
// prints them.
//   usage: zodarid_log_bench [--lines N] [--results FILE]
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/systemd_sink.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "OrvantaZodaRid/logger_manager.h"
#include "os_log_writer.h"
#include "platform/foundation/environment.h"
#include "platform/oslog/os_log.h"

namespace {

using Clock = std::chrono::steady_clock;

// Keeps a counter alive in a register without costing an instruction.
inline void keep(long& value) { asm volatile("" : "+r"(value) : : "memory"); }
// Makes the compiler assume `object` is read.
inline void escape(const void* object) { asm volatile("" : : "r"(object) : "memory"); }

// CPU time of the whole process (every thread) in milliseconds.
double processCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double nanosecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// The best of `rounds` runs of `calls` calls of `body`, in nanoseconds per call.
template <typename F>
double perCall(long calls, int rounds, F&& body) {
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) {
    const auto start = Clock::now();
    for (long i = 0; i < calls; ++i) body(i);
    best = std::min(best, nanosecondsSince(start) / static_cast<double>(calls));
  }
  return best;
}

struct Row {
  std::string name;
  double ours, anchor;
  std::string unit;
  double target;
  std::string anchorName;
};

bool journalRuns() {
  struct stat info {};
  return ::stat("/run/systemd/journal/socket", &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

int main(int argc, char** argv) {
  long lines = 100000;
  std::string results;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--lines" && i + 1 < argc) {
      lines = std::atol(argv[++i]);
    } else if (arg == "--results" && i + 1 < argc) {
      results = argv[++i];
    } else {
      std::fprintf(stderr, "usage: zodarid_log_bench [--lines N] [--results FILE]\n");
      return arg == "--help" || arg == "-h" ? 0 : 2;
    }
  }
  if (lines <= 0) {
    std::fprintf(stderr, "zodarid_log_bench: --lines must be positive\n");
    return 2;
  }

  // A home of its own, so the file side writes where the bench can measure and remove it.
  const auto home =
      std::filesystem::temp_directory_path() / ("zodarid-log-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  ::setenv("PLATFORM_HOME", home.c_str(), 1);
  const auto logFile = home / "Logs" / "system.log";
  const bool journal = journalRuns();
  std::vector<Row> rows;

  // Calls that are dropped.
  const auto quiet = zodarid::LoggerManager::logger("bench-quiet");
  quiet->config([](zodarid::LogConfig& config) { config.logLevel = zodarid::LogLevel::error; });
  const auto off = zodarid::LoggerManager::logger("bench-off");
  off->config([](zodarid::LogConfig& config) { config.enable = false; });
  auto nullSink = std::make_shared<spdlog::sinks::basic_file_sink_mt>("/dev/null");
  spdlog::logger spdQuiet("quiet", nullSink);
  spdQuiet.set_level(spdlog::level::err);

  constexpr long kCalls = 200'000'000;
  const double empty = perCall(kCalls, 5, [](long i) { keep(i); });
  const double below =
      perCall(kCalls, 5, [&](long i) { quiet->debug([&] { return std::to_string(i); }); });
  const double disabled =
      perCall(kCalls, 5, [&](long i) { off->error([&] { return std::to_string(i); }); });
  const double spdBelow = perCall(kCalls, 5, [&](long i) { spdQuiet.debug("{}", i); });
  std::printf(
      "dropped calls, ns: empty loop %.2f, below the level %.2f, disabled %.2f, "
      "spdlog below its level %.2f\n",
      empty, below, disabled, spdBelow);
  rows.push_back(
      {"log call below the level", below, spdBelow, "ns", 1.50, "spdlog call below its level"});
  rows.push_back({"log call on a disabled logger", disabled, spdBelow, "ns", 1.50,
                  "spdlog call below its level"});
  rows.push_back({"log call below the level vs. 3 ns", below, 3.0, "ns", 1.00,
                  "the 3 ns target (empty loop " + std::to_string(empty).substr(0, 4) + " ns)"});

  // Enabled lines: the message is 200 bytes; both sides label it with date, thread, category,
  // file, line and function.
  const std::string message(200, 'm');
  const auto loud = zodarid::LoggerManager::logger("bench");
  double oursCpu = 1e300, theirsCpu = 1e300;
  auto ours = [&] {
    std::filesystem::remove(logFile);
    const double cpu = processCpuMs();
    const auto start = Clock::now();
    for (long i = 0; i < lines; ++i) loud->info([&] { return message; });
    platform::OSLog::flush();
    const double wall = nanosecondsSince(start) / 1e6;
    oursCpu = std::min(oursCpu, processCpuMs() - cpu);
    return wall;
  };
  auto theirs = [&] {
    std::filesystem::remove(logFile);
    std::filesystem::create_directories(logFile.parent_path());
    std::shared_ptr<spdlog::sinks::sink> sink;
    if (journal) {
      sink = std::make_shared<spdlog::sinks::systemd_sink_mt>("bench");
    } else {
      sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(logFile.string());
    }
    spdlog::logger logger("bench", sink);
    logger.set_pattern("[%L] %y-%m-%dT%H:%M:%S.%e%z %t bench %s:%#.%!: %v");
    const double cpu = processCpuMs();
    const auto start = Clock::now();
    for (long i = 0; i < lines; ++i) {
      logger.log(spdlog::source_loc{__FILE__, __LINE__, "main"}, spdlog::level::info, message);
    }
    logger.flush();
    const double wall = nanosecondsSince(start) / 1e6;
    theirsCpu = std::min(theirsCpu, processCpuMs() - cpu);
    return wall;
  };
  double oursBest = 1e300, theirsBest = 1e300;
  for (int round = 0; round < 7; ++round) {
    oursBest = std::min(oursBest, ours());
    theirsBest = std::min(theirsBest, theirs());
  }
  const std::string place = journal ? "journald" : "the log file";
  std::printf(
      "%ld lines of 200 bytes to %s: ours %.1f ms (CPU %.1f ms), spdlog %.1f ms (CPU %.1f ms)\n",
      lines, place.c_str(), oursBest, oursCpu, theirsBest, theirsCpu);
  rows.push_back({std::to_string(lines / 1000) + "k lines of 200 B to " + place, oursBest,
                  theirsBest, "ms", 1.25,
                  "spdlog " + std::string(journal ? "systemd" : "file") + " sink, same lines"});

  // Chunk splitting of 100 kB with characters beyond ASCII (the break-rule path).
  std::string text;
  while (text.size() < 100000) text += "Grid \xE6\x95\xB0\xE7\x8B\xAC e\xCC\x81t\xC3\xA9 ";
  const double split = perCall(1, 20, [&](long) {
    auto chunks = zodarid::splitMessage(text, 876);
    escape(&chunks);
  });
  const double walk = perCall(1, 20, [&](long) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText ut = UTEXT_INITIALIZER;
    utext_openUTF8(&ut, text.data(), static_cast<int64_t>(text.size()), &status);
    iterator->setText(&ut, status);
    long count = 0;
    while (iterator->next() != icu::BreakIterator::DONE) ++count;
    escape(&count);
    utext_close(&ut);
  });
  rows.push_back({"chunk split of a 100 kB message", split / 1e3, walk / 1e3, "us", 1.50,
                  "bare ICU character walk of it"});

  std::filesystem::remove_all(home);
  std::FILE* out = results.empty() ? nullptr : std::fopen(results.c_str(), "a");
  for (const Row& row : rows) {
    std::printf("%s\t%.3f\t%.3f\t%s\t%.2f\t%s\n", row.name.c_str(), row.ours, row.anchor,
                row.unit.c_str(), row.target, row.anchorName.c_str());
    if (out) {
      std::fprintf(out, "%s\t%.3f\t%.3f\t%s\t%.2f\t%s\n", row.name.c_str(), row.ours, row.anchor,
                   row.unit.c_str(), row.target, row.anchorName.c_str());
    }
  }
  if (out) std::fclose(out);
  return 0;
}
