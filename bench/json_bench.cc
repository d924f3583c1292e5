// JSON into and out of the platform's values, each against an anchor on the same bytes:
//   - JSONSerialization::jsonObject on a payload-sized (2 kB) and a document-sized (1 MB) text vs.
//     simdjson's own DOM parse of that text (its padded copy made once, outside the timing);
//   - JSONSerialization::data of the parsed document vs. simdjson's minifier writing its own DOM
//     of the same text into a new string (a tree written out as text, as ours).
// Rows labelled "destroyed outside the timing" time the same parses with each call's values
// destroyed after its clock stops, so the difference to the row above is the destruction.
// Appends result rows (name, ours, anchor, unit, target ratio, anchor) to --results FILE, and
// prints them, then the minor page faults per parse (what the heap gave back and takes again).
#include <simdjson.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/foundation/json.h"

namespace {

using Clock = std::chrono::steady_clock;

// The fastest of `samples` runs of `repeats` calls of `work`, in microseconds per call: on a
// shared machine the fastest run is the one least disturbed by other work.
double microsecondsPerCall(int samples, int repeats, const std::function<void()>& work) {
  double best = 1e300;
  for (int s = 0; s < samples; ++s) {
    const auto start = Clock::now();
    for (int r = 0; r < repeats; ++r) work();
    const double elapsed = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    best = std::min(best, elapsed / repeats);
  }
  return best;
}

// The fastest of `samples` runs of `repeats` parses of `text`, in microseconds per parse, with
// the clock stopped while each parse's values are destroyed.
double microsecondsBuilding(int samples, int repeats, const std::string& text, std::size_t& sink) {
  double best = 1e300;
  for (int s = 0; s < samples; ++s) {
    double elapsed = 0;
    for (int r = 0; r < repeats; ++r) {
      const auto start = Clock::now();
      std::optional<platform::Value> value = platform::JSONSerialization::jsonObject(text);
      elapsed += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
      sink += value->isNull();
    }
    best = std::min(best, elapsed / repeats);
  }
  return best;
}

long minorPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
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

}  // namespace

int main(int argc, char** argv) {
  std::string resultsPath;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf(
          "usage: json_bench [--results FILE]\n\n"
          "Times JSON parsing into the platform's values (a 2 kB payload, a 1 MB document) "
          "against\n"
          "simdjson's DOM parse of the same text, and the writer against simdjson's minifier of\n"
          "its DOM of the same document. Rows are appended to FILE.\n");
      return 0;
    } else if (std::strcmp(argv[i], "--results") == 0 && i + 1 < argc) {
      resultsPath = argv[++i];
    } else {
      std::fprintf(stderr, "json_bench: unknown or incomplete option: %s\n", argv[i]);
      return 2;
    }
  }

  std::vector<std::string> rows;
  std::vector<std::string> notes;
  char row[512];
  simdjson::dom::parser parser;
  std::size_t sink = 0;

  struct Input {
    const char* name;
    std::string text;
    int samples, repeats;
  };
  const Input inputs[] = {{"payload", payload(), 15, 20000}, {"document", document(), 15, 20}};
  for (const Input& input : inputs) {
    const auto check = platform::JSONSerialization::jsonObject(input.text);
    if (!check) {
      std::fprintf(stderr, "json_bench: the %s does not parse\n", input.name);
      return 1;
    }
    const simdjson::padded_string padded(input.text);
    const long faultsBefore = minorPageFaults();
    const double ours = microsecondsPerCall(input.samples, input.repeats, [&] {
      sink += platform::JSONSerialization::jsonObject(input.text)->kind() ==
              platform::Value::Kind::Null;
    });
    const double faults =
        static_cast<double>(minorPageFaults() - faultsBefore) / (input.samples * input.repeats);
    const double building = microsecondsBuilding(input.samples, input.repeats, input.text, sink);
    const double anchor = microsecondsPerCall(input.samples, input.repeats, [&] {
      simdjson::dom::element root;
      if (parser.parse(padded).get(root) == simdjson::SUCCESS) sink += root.is_null();
    });
    std::snprintf(row, sizeof row,
                  "JSON parse into values, %s (%.1f kB)\t%.3f\t%.3f\tus\t2.00\t"
                  "simdjson DOM parse of the same text\n",
                  input.name, input.text.size() / 1000.0, ours, anchor);
    rows.push_back(row);
    std::snprintf(row, sizeof row,
                  "JSON parse into values, %s, destroyed outside the timing\t%.3f\t%.3f\tus\t2.00\t"
                  "simdjson DOM parse of the same text\n",
                  input.name, building, anchor);
    rows.push_back(row);
    std::snprintf(row, sizeof row, "%s: %.1f minor page faults per parse into values\n", input.name,
                  faults);
    notes.push_back(row);
  }

  // The writer on the document read back: its own output is the text the anchors handle.
  const platform::Value value = *platform::JSONSerialization::jsonObject(inputs[1].text);
  const std::string written = *platform::JSONSerialization::data(value);
  const double write = microsecondsPerCall(
      15, 20, [&] { sink += platform::JSONSerialization::data(value)->size(); });
  // simdjson's minifier of its own DOM of the same document: a tree written out as a new text.
  simdjson::dom::element tree;
  const simdjson::padded_string paddedWritten(written);
  if (parser.parse(paddedWritten).get(tree) != simdjson::SUCCESS) {
    std::fprintf(stderr, "json_bench: simdjson cannot read the written text\n");
    return 1;
  }
  const double minify = microsecondsPerCall(15, 20, [&] { sink += simdjson::minify(tree).size(); });
  std::snprintf(row, sizeof row,
                "JSON write from values, document (%.1f kB)\t%.3f\t%.3f\tus\t2.00\t"
                "simdjson minify of its DOM of the same text\n",
                written.size() / 1000.0, write, minify);
  rows.push_back(row);

  for (const auto& line : rows) std::fputs(line.c_str(), stdout);
  for (const auto& line : notes) std::fputs(line.c_str(), stdout);
  if (!resultsPath.empty()) {
    std::ofstream results(resultsPath, std::ios::app);
    for (const auto& line : rows) results << line;
  }
  return sink == 42 ? 3 : 0;  // keeps the work from being optimised away
}
