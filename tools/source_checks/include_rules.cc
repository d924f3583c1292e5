/*
 * Reads the include rules out of the architecture document's text and judges both the rules and a
 * source tree against them. parseIncludeRules cuts out the two marked regions with between, splits
 * the layer table into rows and cells, and keeps each row's backquoted names as a map from folder
 * to allowed folders. closure walks that map and serves both reachable and the loop search of
 * checkTable. checkTree lists the tree's sources once, indexes them by file name in a Tree, places
 * every file and every include target with placeOf, and records at most one finding per include.
 * All state is local to each call; the rules are only read.
 */
#include "include_rules.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <system_error>
#include <unordered_map>

namespace sourcechecks {

namespace fs = std::filesystem;

namespace {

// With no error pointer the reason is dropped, and callers see only the empty optional.
void setError(std::string* error, std::string message) {
  if (error) *error = std::move(message);
}

// The text between `begin` and `end`, or nothing when either marker is missing.
std::optional<std::string_view> between(std::string_view text, std::string_view begin,
                                        std::string_view end) {
  const std::size_t start = text.find(begin);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t from = start + begin.size();
  // `end` is searched only after `begin`, so an `end` written earlier in the text is ignored; for
  // "x<b>y" with "<" and ">" the result is "b".
  const std::size_t stop = text.find(end, from);
  if (stop == std::string_view::npos) return std::nullopt;
  return text.substr(from, stop - from);
}

// The backquoted names in `text`, each without a trailing "/".
std::vector<std::string> quotedNames(std::string_view text) {
  std::vector<std::string> names;
  // Backquotes are paired left to right: "`a/` and `b`" yields "a" and "b".
  for (std::size_t at = text.find('`'); at != std::string_view::npos;) {
    const std::size_t close = text.find('`', at + 1);
    // An unpaired last backquote has no partner, so the text after it is dropped.
    if (close == std::string_view::npos) break;
    std::string name(text.substr(at + 1, close - at - 1));
    while (!name.empty() && name.back() == '/') name.pop_back();
    // Names that are empty after trimming, from "``" or "`/`", are skipped.
    if (!name.empty()) names.push_back(std::move(name));
    at = text.find('`', close + 1);
  }
  return names;
}

// The views point into `text`, which must outlive them. A final newline adds no empty line
// ("a\nb\n" gives "a", "b"), but an empty line in the middle is kept as an empty view.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    out.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

// Names come out in the set's sorted order, so {"ui", "dispatch"} gives "dispatch, ui"; the
// empty-set text reads as the end of "may include ..." in checkTree's message.
std::string joined(const std::set<std::string>& names) {
  if (names.empty()) return "no other platform folder";
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

// Only the last extension counts, compared case-sensitively, so "a.CC" and "a.inc" are not
// sources.
bool isSource(const fs::path& path) {
  static const std::set<std::string> kExtensions = {".c", ".cc", ".cpp", ".h", ".hpp", ".m", ".mm"};
  return kExtensions.count(path.extension().string()) > 0;
}

// Every source file below `root`, relative to it, in order; hidden folders and build folders
// are left out.
std::vector<std::string> sourceFiles(const fs::path& root) {
  std::vector<std::string> files;
  std::error_code ec;
  // A root that cannot be opened sets `ec` and yields an empty list.
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path& path = it->path();
    if (it->is_directory(ec)) {
      const std::string name = path.filename().string();
      // A folder holding CMakeCache.txt counts as a build folder; neither it nor a hidden folder
      // such as .git is descended into.
      if (name.starts_with(".") || fs::exists(path / "CMakeCache.txt"))
        it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file(ec) && isSource(path)) {
      // Paths are kept relative with '/' separators, e.g. "platform/ui/color.h", so placeOf and
      // Tree compare them as text.
      files.push_back(path.lexically_relative(root).generic_string());
    }
  }
  // Sorted so that findings come in file order and Tree::besides can binary_search the list.
  std::sort(files.begin(), files.end());
  return files;
}

// One include directive: its 1-based line and the text between the quotes or angle brackets.
struct Include {
  int line = 0;
  std::string name;
};

std::vector<Include> includesOf(const fs::path& file) {
  // Lines are matched one at a time, so only directives that begin a line after blanks are seen;
  // "#  include \"a.h\"" gives "a.h". A file that cannot be opened yields no includes.
  static const std::regex kInclude(R"(^\s*#\s*(?:include|import)\s*[<"]([^>"]+)[>"])");
  std::vector<Include> out;
  std::ifstream in(file);
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    std::smatch match;
    if (std::regex_search(text, match, kInclude)) out.push_back({number, match[1].str()});
  }
  return out;
}

// The text before the first '/', or the whole path when it has none: "ui/color.h" gives "ui",
// "color.h" gives "color.h".
std::string firstComponent(const std::string& path) { return path.substr(0, path.find('/')); }

// Where a file of the tree belongs.
struct Place {
  // `other` covers files outside platform/ and the deliverables and files directly in platform/;
  // checkTree judges no include from them.
  enum Kind { platform, deliverable, other } kind = other;
  std::string name;   // the platform folder, or the deliverable
  bool test = false;  // in platform/tests or some tests/ folder of the platform
};

// "platform/dispatch/tests/queue_test.cc" gives platform, "dispatch", test;
// "platform/tests/ui_test.cc" gives platform, "tests", test; a deliverable needs its top folder
// listed in the rules.
Place placeOf(const std::string& file, const IncludeRules& rules) {
  Place place;
  const std::string top = firstComponent(file);
  if (top == "platform") {
    // top.size() + 1 skips "platform/" with its slash.
    const std::string rest = file.substr(top.size() + 1);
    if (rest.find('/') == std::string::npos) return place;  // a file at platform/ itself
    place.kind = Place::platform;
    place.name = firstComponent(rest);
    place.test = place.name == "tests" || file.find("/tests/") != std::string::npos;
  } else if (rules.deliverables.count(top) > 0) {
    place.kind = Place::deliverable;
    place.name = top;
  }
  return place;
}

// An index over the sorted file list: besides resolves an include from the including file's
// folder, endingIn resolves it as an include folder would, looking through byName_ only at files
// with the same last component.
class Tree {
 public:
  explicit Tree(std::vector<std::string> files) : files_(std::move(files)) {
    for (const auto& file : files_) {
      // "platform/ui/color.h" and "platform/uikit/color.h" share the key "color.h".
      byName_[fs::path(file).filename().string()].push_back(file);
    }
  }

  const std::vector<std::string>& files() const { return files_; }

  // The file `include` names from `from` when it is beside it (or reached by a relative path).
  std::optional<std::string> besides(const std::string& from, const std::string& include) const {
    // Normalizing folds "..": from "platform/ui/shape.cc", "../uikit/color.h" becomes
    // "platform/uikit/color.h". A path that climbs above the root keeps a leading ".." and matches
    // no file.
    const std::string path =
        (fs::path(from).parent_path() / include).lexically_normal().generic_string();
    // Relies on files_ being sorted, as sourceFiles returns it.
    if (std::binary_search(files_.begin(), files_.end(), path)) return path;
    return std::nullopt;
  }

  // Every file whose trailing components are the include's text: what some include folder of
  // the build would find.
  std::vector<std::string> endingIn(const std::string& include) const {
    std::vector<std::string> found;
    const auto it = byName_.find(fs::path(include).filename().string());
    if (it == byName_.end()) return found;
    for (const auto& file : it->second) {
      // The match must start at a component: "ui/color.h" finds "platform/ui/color.h" but not
      // "platform/xui/color.h".
      if (file == include || file.ends_with("/" + include)) found.push_back(file);
    }
    return found;
  }

 private:
  std::vector<std::string> files_;
  std::unordered_map<std::string, std::vector<std::string>> byName_;
};

}  // namespace

namespace {

// Every folder `folder`'s row leads to, row after row; `folder` itself only when it loops.
std::set<std::string> closure(const IncludeRules& rules, const std::string& folder) {
  // Depth-first with an explicit stack; `seen` both collects the result and stops revisits, so
  // loops end. For rows ui→foundation and foundation→ui, ui gives {foundation, ui}; with
  // ui→foundation alone, {foundation}.
  std::set<std::string> seen;
  std::vector<std::string> next{folder};
  while (!next.empty()) {
    const std::string current = next.back();
    next.pop_back();
    const auto row = rules.layers.find(current);
    // A name with no row ends the walk there; checkTable reports such names.
    if (row == rules.layers.end()) continue;
    for (const auto& lower : row->second) {
      if (seen.insert(lower).second) next.push_back(lower);
    }
  }
  return seen;
}

}  // namespace

std::set<std::string> IncludeRules::reachable(const std::string& folder) const {
  std::set<std::string> seen = closure(*this, folder);
  // A folder in a loop would otherwise list itself; includes within one folder are allowed by
  // checkTree anyway.
  seen.erase(folder);
  return seen;
}

std::optional<IncludeRules> parseIncludeRules(std::string_view text, std::string* error) {
  // Both marked regions must be found before any row is read, so a missing deliverables marker
  // fails even with a well-formed table.
  const auto table = between(text, kLayerTableBegin, kLayerTableEnd);
  if (!table) {
    setError(error, "no layer table between \"" + std::string(kLayerTableBegin) + "\" and \"" +
                        std::string(kLayerTableEnd) + "\"");
    return std::nullopt;
  }
  const auto deliverables = between(text, kDeliverablesBegin, kDeliverablesEnd);
  if (!deliverables) {
    setError(error, "no deliverables between \"" + std::string(kDeliverablesBegin) + "\" and \"" +
                        std::string(kDeliverablesEnd) + "\"");
    return std::nullopt;
  }
  IncludeRules rules;
  for (std::string_view line : lines(*table)) {
    // Blank lines inside the table are skipped, and leading blanks trimmed.
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) continue;
    line.remove_prefix(first);
    if (!line.starts_with("|")) {
      setError(error, "layer table: a line that is no table row: " + std::string(line));
      return std::nullopt;
    }
    // Cells between the bars: the folder, then what it may include.
    std::vector<std::string_view> cells;
    // "| `ui` | `foundation` |" gives " `ui` " and " `foundation` ": after the last bar `rest` is
    // empty, so no third cell is added. Without a closing bar, "| `ui` | x" gives " `ui` " and "
    // x".
    for (std::string_view rest = line.substr(1); !rest.empty();) {
      const std::size_t bar = rest.find('|');
      cells.push_back(rest.substr(0, bar));
      if (bar == std::string_view::npos) break;
      rest.remove_prefix(bar + 1);
    }
    // One cell means no bar after the first, as in "| `ui`".
    if (cells.size() < 2) {
      setError(error, "layer table: a row without two cells: " + std::string(line));
      return std::nullopt;
    }
    const std::vector<std::string> folder = quotedNames(cells[0]);
    // A nameless row is passed over as the header only while no folder row has been read; after
    // one, as in "| ui | `foundation` |", it is an error.
    if (folder.empty()) {
      if (cells[0].find_first_not_of(" -:") == std::string_view::npos) continue;  // separator
      if (rules.layers.empty()) continue;                                         // header
      setError(error, "layer table: a row that names no folder: " + std::string(line));
      return std::nullopt;
    }
    if (folder.size() != 1) {
      setError(error, "layer table: a row that names more than one folder: " + std::string(line));
      return std::nullopt;
    }
    // Only backquoted names count, so "nothing" or an empty cell gives a folder that includes no
    // other; repeated names collapse in the set.
    const std::vector<std::string> lower = quotedNames(cells[1]);
    // A second row for a folder makes emplace fail; it is reported, not merged.
    if (!rules.layers.emplace(folder[0], std::set<std::string>(lower.begin(), lower.end()))
             .second) {
      setError(error, "layer table: two rows for " + folder[0]);
      return std::nullopt;
    }
  }
  if (rules.layers.empty()) {
    setError(error, "the layer table has no rows");
    return std::nullopt;
  }
  // Trailing slashes are dropped, so "`push/`" becomes "push"; words between the markers without
  // backquotes are ignored.
  for (auto& name : quotedNames(*deliverables)) rules.deliverables.insert(std::move(name));
  if (rules.deliverables.empty()) {
    setError(error, "no deliverables are named");
    return std::nullopt;
  }
  return rules;
}

std::vector<Finding> checkTable(const IncludeRules& rules) {
  std::vector<Finding> findings;
  for (const auto& [folder, lower] : rules.layers) {
    for (const auto& name : lower) {
      // Reported once for each row that names the missing folder.
      if (rules.layers.count(name) == 0) {
        findings.push_back({"ARCHITECTURE.md", 0,
                            "layer table: " + folder + " names " + name + ", which has no row"});
      }
    }
  }
  // A loop: a folder that reaches itself. Each loop is named once, with all its folders.
  std::set<std::set<std::string>> named;
  // A folder is in a loop when its closure holds it; the loop's members are the folders below it
  // that reach back, itself included. For dispatch→kernel, kernel→foundation, foundation→dispatch
  // all three give the same set, so `named` lets only dispatch, first in map order, report it. A
  // folder that merely reaches a loop, like ui→oslog beside oslog↔foundation, does not hold itself
  // and is skipped.
  for (const auto& [folder, lower] : rules.layers) {
    const std::set<std::string> below = closure(rules, folder);
    if (below.count(folder) == 0) continue;
    std::set<std::string> members;
    for (const auto& other : below) {
      if (closure(rules, other).count(folder) > 0) members.insert(other);
    }
    if (!named.insert(members).second) continue;
    findings.push_back({"ARCHITECTURE.md", 0,
                        "layer table: a loop among " + joined(members) +
                            ": each may include the others, so none is below another"});
  }
  return findings;
}

// Files of neither the platform nor a deliverable are skipped whole; every include of the rest is
// resolved to the places it may reach and judged against them.
std::vector<Finding> checkTree(const fs::path& root, const IncludeRules& rules) {
  std::vector<Finding> findings;
  const Tree tree(sourceFiles(root));
  std::set<std::string> reported;  // platform folders without a row, named once
  for (const auto& file : tree.files()) {
    const Place from = placeOf(file, rules);
    if (from.kind == Place::other) continue;
    // A rowless folder is reported at its first non-test file in sorted order.
    if (from.kind == Place::platform && !from.test && rules.layers.count(from.name) == 0 &&
        reported.insert(from.name).second) {
      findings.push_back({file, 0,
                          "platform/" + from.name +
                              " has no row in the layer table (ARCHITECTURE.md): say what it "
                              "may include"});
    }
    // Deliverables get an empty set: only the deliverable rule below judges them.
    const std::set<std::string> allowed =
        from.kind == Place::platform ? rules.reachable(from.name) : std::set<std::string>{};
    for (const auto& include : includesOf(root / file)) {
      const std::string quoted = "\"" + include.name + "\"";
      // The platform folder it names by its text, or the file beside it, else the files of
      // deliverables it may find through an include folder (a system header may share its
      // trailing components with a platform file, so those are not judged by that).
      std::vector<Place> targets;
      // Index 9 is just past "platform/"; the further '/' keeps "platform/x.h" from counting as a
      // folder. "platform/ui/color.h" gives target ui whether or not that file exists.
      if (include.name.starts_with("platform/") && include.name.find('/', 9) != std::string::npos) {
        Place place;
        place.kind = Place::platform;
        place.name = firstComponent(include.name.substr(9));
        targets.push_back(place);
      } else if (const auto beside = tree.besides(file, include.name)) {
        targets.push_back(placeOf(*beside, rules));
      } else {
        // The loop stops at the first file of the own place, so deliverable targets gathered
        // before it in sorted order are dropped too.
        for (const auto& found : tree.endingIn(include.name)) {
          const Place place = placeOf(found, rules);
          // A file of the including file's own place is what the build finds first.
          if (place.kind == from.kind && place.name == from.name) {
            targets.clear();
            break;
          }
          if (place.kind == Place::deliverable) targets.push_back(place);
        }
      }
      for (const Place& target : targets) {
        // Holds for platform test files as well; a deliverable's own files are allowed.
        if (target.kind == Place::deliverable && target.name != from.name) {
          findings.push_back({file, include.line,
                              "includes " + quoted + " of " + target.name + "/: " +
                                  (from.kind == Place::platform
                                       ? "the platform never includes a deliverable"
                                       : "a deliverable never includes another deliverable")});
          // One finding per include, even when several found files break a rule.
          break;
        }
        // Skips test files, includes within one folder, and rowless folders, which were already
        // named once, so such a folder gives one finding rather than one per include.
        if (from.kind == Place::platform && !from.test && target.kind == Place::platform &&
            target.name != from.name && allowed.count(target.name) == 0 &&
            rules.layers.count(from.name) > 0) {
          findings.push_back({file, include.line,
                              "includes " + quoted + ": platform/" + from.name +
                                  " may not include platform/" + target.name +
                                  " (layer table in ARCHITECTURE.md: " + from.name +
                                  " may include " + joined(allowed) + ")"});
          break;
        }
      }
    }
  }
  return findings;
}

}  // namespace sourcechecks
