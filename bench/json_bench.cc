// JSON into and out of the platform's values, each against anchors on the same bytes, timed in
// one process, alternating:
//   - JSONSerialization::jsonObject on a payload-sized (2 kB) and a document-sized (1 MB) text vs.
//     Boost.JSON's parse into its own values (default storage), the fastest parser whose values
//     own their memory as ours do: the row with a target. nlohmann::json (values that own their
//     memory too) and simdjson's DOM (values that are views into the parser's buffers: the limit)
//     are reported beside it, without a target. Every parse's values are destroyed inside the
//     timing, as a caller's are.
//   - JSONSerialization::data of the parsed document vs. simdjson's minifier writing its own DOM
//     of the same text into a new string (a tree written out as text, as ours).
// Each round times every contender in turn (the order rotating from round to round), so a busy
// machine disturbs all of them alike; a row gives the medians over the rounds and their
// interquartile ranges. Appends result rows (name, ours, anchor, unit, target ratio or "-",
// anchor, ours' spread, anchor's spread) to --results FILE, and prints them, then a breakdown of
// the document parse (simdjson's pass, building the values, destroying them, page faults).
#include <simdjson.h>
#include <sys/resource.h>

#include <algorithm>
#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/foundation/json.h"

namespace {

using Clock = std::chrono::steady_clock;

// The median and interquartile range of a set of timings.
struct Spread {
  double median = 0, interquartile = 0;
};

Spread spreadOf(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const std::size_t n = samples.size();
  return {samples[(n - 1) / 2], samples[n * 3 / 4] - samples[n / 4]};
}

long minorPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// One parser under test: `work` runs one parse (or write) and destroys what it made, or
// `timedWork` does and returns how many microseconds of it count.
struct Contender {
  const char* name;
  std::function<void()> work;
  std::function<double()> timedWork = nullptr;
  std::vector<double> microseconds = {};  // per call, one entry per round
  long faults = 0;                        // minor page faults over all rounds
  long calls = 0;
};

// Runs `rounds` rounds of `repeats` calls of each contender, starting each round with the next
// contender in turn.
void timeAlternating(std::vector<Contender>& contenders, int rounds, int repeats) {
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t k = 0; k < contenders.size(); ++k) {
      Contender& contender = contenders[(round + k) % contenders.size()];
      const long faultsBefore = minorPageFaults();
      double elapsed = 0;
      if (contender.timedWork) {
        for (int r = 0; r < repeats; ++r) elapsed += contender.timedWork();
      } else {
        const auto start = Clock::now();
        for (int r = 0; r < repeats; ++r) contender.work();
        elapsed = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
      }
      contender.faults += minorPageFaults() - faultsBefore;
      contender.calls += repeats;
      contender.microseconds.push_back(elapsed / repeats);
    }
  }
}

// Text as a push payload carries it: short keys, a few nested dictionaries, URLs with "/",
// numbers of each kind, non-ASCII text and escapes.
std::string payload() {
  std::string text =
      R"({"aps":{"alert":{"title":"Daily challenge \u2728","subtitle":"March 15","body":"Your )"
      R"(streak is on fire: 34 days! Keep it going \ud83d\udd25"},"badge":3,"sound":"default",)"
      R"("mutable-content":1,"thread-id":"daily","interruption-level":"time-sensitive"},)"
      R"("vmr_style":"3","vmr_image_url":"https:\/\/images.example.org\/push\/2026\/03\/15\/)"
      R"(banner@3x.png?size=large&v=12","vmr_id":"7f3c2a9e-51b4-4c1e-9a57-0d2f6b8e4c11",)"
      R"("vmr_content_id":1048576,"vmr_disturb_type":2,"vmr_ext":{"campaign":"spring-2026",)"
      R"("weight":0.625,"ratio":1.5e-3,"retry":false,"cap":null,"ts":1773576000123},"variants":[)";
  for (int i = 0; text.size() < 1900; ++i) {
    if (i) text += ',';
    text += R"({"title":"Grille du jour n°)" + std::to_string(i) +
            R"(","content":"Résolvez la grille \"expert\" avant minuit","largeIcon":"icon_)" +
            std::to_string(i) + R"(","sound":"chime.caf","level":)" + std::to_string(i % 3 + 1) +
            "}";
  }
  text += "]}";
  return text;
}

// A document of about 1 MB: an array of game records in several shapes.
std::string document() {
  std::mt19937 random(7);
  std::string text = "[";
  for (int i = 0; text.size() < 1'000'000; ++i) {
    if (i) text += ',';
    const int day = static_cast<int>(random() % 28) + 1;
    text += R"({"id":)" + std::to_string(1'000'000 + i) + R"(,"date":"2026-03-)" +
            (day < 10 ? "0" : "") + std::to_string(day) + R"(","state":)" +
            std::to_string(random() % 4) + R"(,"seconds":)" +
            std::to_string(static_cast<double>(random() % 100000) / 37.0) + R"(,"won":)" +
            (random() % 2 ? "true" : "false") + R"(,"mistakes":[)";
    for (int m = 0, n = static_cast<int>(random() % 6); m < n; ++m) {
      text += (m ? "," : "") + std::to_string(random() % 81);
    }
    text += R"(],"player":{"name":"Spieler )" + std::to_string(random() % 500) +
            R"( – Größe","hints":)" + std::to_string(random() % 10) +
            R"(,"note":"solved in \"zen\" mode\nline two","token":null}})";
  }
  text += "]";
  return text;
}

// A result row: name, ours, anchor, unit, target ratio ("-": none), anchor, ours' spread,
// anchor's spread.
std::string row(const std::string& name, const Contender& ours, const Contender& anchor,
                const char* target, const char* anchorText) {
  const Spread a = spreadOf(ours.microseconds), b = spreadOf(anchor.microseconds);
  char line[512];
  std::snprintf(line, sizeof line, "%s\t%.3f\t%.3f\tus\t%s\t%s\t%.3f\t%.3f\n", name.c_str(),
                a.median, b.median, target, anchorText, a.interquartile, b.interquartile);
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  std::string resultsPath;
  int rounds = 31;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf(
          "usage: json_bench [--rounds N] [--results FILE]\n\n"
          "Times JSON parsing into the platform's values (a 2 kB payload, a 1 MB document)\n"
          "against Boost.JSON, nlohmann::json and simdjson's DOM on the same text, alternating\n"
          "in N rounds (default 31), and the writer against simdjson's minifier of its DOM of\n"
          "the same document. Rows are appended to FILE.\n");
      return 0;
    } else if (std::strcmp(argv[i], "--results") == 0 && i + 1 < argc) {
      resultsPath = argv[++i];
    } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
      if (rounds < 1 || rounds > 10000) {
        std::fprintf(stderr, "json_bench: --rounds: '%s' is not a number from 1 to 10000\n",
                     argv[i]);
        return 2;
      }
    } else {
      std::fprintf(stderr, "json_bench: unknown or incomplete option: %s\n", argv[i]);
      return 2;
    }
  }

  std::vector<std::string> rows;
  std::vector<std::string> notes;
  char note[512];
  simdjson::dom::parser parser;
  std::size_t sink = 0;

  struct Input {
    const char* name;
    std::string text;
    int repeats;
  };
  const Input inputs[] = {{"payload", payload(), 1000}, {"document", document(), 3}};
  for (const Input& input : inputs) {
    const std::string& text = input.text;
    // The first values read stay alive while the parsers are timed, as an app keeps the data it
    // has read: each parse then takes memory above live memory, as it would in the app.
    const std::optional<platform::Value> kept = platform::JSONSerialization::jsonObject(text);
    if (!kept) {
      std::fprintf(stderr, "json_bench: the %s does not parse\n", input.name);
      return 1;
    }
    const boost::json::value keptByBoost = boost::json::parse(text);
    const simdjson::padded_string padded(text);
    std::vector<Contender> contenders{
        {"ours",
         [&] {
           sink +=
               platform::JSONSerialization::jsonObject(text)->kind() == platform::Value::Kind::Null;
         }},
        {"Boost.JSON", [&] { sink += boost::json::parse(text).is_null(); }},
        {"nlohmann::json", [&] { sink += nlohmann::json::parse(text).is_null(); }},
        {"simdjson DOM",
         [&] {
           simdjson::dom::element root;
           if (parser.parse(padded).get(root) == simdjson::SUCCESS) sink += root.is_null();
         }},
        // Ours with each parse's values destroyed after its clock stops: the difference to
        // "ours" is the destruction.
        {"ours, destroyed outside the timing", nullptr,
         [&] {
           const auto start = Clock::now();
           std::optional<platform::Value> value = platform::JSONSerialization::jsonObject(text);
           const auto end = Clock::now();
           sink += value->isNull();
           return std::chrono::duration<double, std::micro>(end - start).count();
         }},
    };
    timeAlternating(contenders, rounds, input.repeats);

    char label[128];
    std::snprintf(label, sizeof label, "JSON parse into values, %s (%.1f kB)", input.name,
                  text.size() / 1000.0);
    rows.push_back(row(std::string(label) + " vs Boost.JSON", contenders[0], contenders[1], "0.90",
                       "Boost.JSON parse into its values (default storage)"));
    rows.push_back(row(std::string(label) + " vs nlohmann::json", contenders[0], contenders[2], "-",
                       "nlohmann::json parse (reported, no target)"));
    rows.push_back(row(std::string(label) + " vs simdjson DOM", contenders[0], contenders[3], "-",
                       "simdjson DOM parse, values not owned (the limit, no target)"));

    const double ours = spreadOf(contenders[0].microseconds).median;
    const double built = spreadOf(contenders[4].microseconds).median;
    const double simd = spreadOf(contenders[3].microseconds).median;
    std::snprintf(note, sizeof note,
                  "%s: ours %.1f us = simdjson's pass %.1f + building values %.1f + destroying "
                  "them %.1f\n",
                  input.name, ours, simd, built - simd, ours - built);
    notes.push_back(note);
    for (const Contender* c : {&contenders[0], &contenders[1], &contenders[2], &contenders[3]}) {
      std::snprintf(note, sizeof note, "%s: %s: %.1f minor page faults per parse\n", input.name,
                    c->name, static_cast<double>(c->faults) / static_cast<double>(c->calls));
      notes.push_back(note);
    }
  }

  // The writer on the document read back: its own output is the text the anchor handles.
  const platform::Value value = *platform::JSONSerialization::jsonObject(inputs[1].text);
  const std::string written = *platform::JSONSerialization::data(value);
  // simdjson's minifier of its own DOM of the same document: a tree written out as a new text.
  simdjson::dom::element tree;
  const simdjson::padded_string paddedWritten(written);
  if (parser.parse(paddedWritten).get(tree) != simdjson::SUCCESS) {
    std::fprintf(stderr, "json_bench: simdjson cannot read the written text\n");
    return 1;
  }
  std::vector<Contender> writers{
      {"ours", [&] { sink += platform::JSONSerialization::data(value)->size(); }},
      {"simdjson minify", [&] { sink += simdjson::minify(tree).size(); }},
  };
  timeAlternating(writers, rounds, 5);
  char label[128];
  std::snprintf(label, sizeof label, "JSON write from values, document (%.1f kB)",
                written.size() / 1000.0);
  rows.push_back(
      row(label, writers[0], writers[1], "2.00", "simdjson minify of its DOM of the same text"));

  for (const auto& line : rows) std::fputs(line.c_str(), stdout);
  for (const auto& line : notes) std::fputs(line.c_str(), stdout);
  if (!resultsPath.empty()) {
    std::ofstream results(resultsPath, std::ios::app);
    for (const auto& line : rows) results << line;
  }
  return sink == 42 ? 3 : 0;  // keeps the work from being optimised away
}
