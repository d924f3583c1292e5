// The include rules of the source tree: the platform's layer table (which platform folder may
// include which) and the deliverables' separation (they never include one another, and the
// platform never includes one). Both are kept in ARCHITECTURE.md, between marker comments, and
// read from there, so the table the build checks is the table the document shows.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sourcechecks {

// The rules as ARCHITECTURE.md states them. A plain value.
struct IncludeRules {
  // Each platform folder (the name below platform/) and the folders its row names: it may
  // include those and, through them, whatever they may include.
  std::map<std::string, std::set<std::string>> layers;
  // The deliverables' top folders ("push", "widgets", "zodarid").
  std::set<std::string> deliverables;

  // The folders `folder` may include besides itself: its row's names and theirs, all the way
  // down. Empty for a folder without a row.
  std::set<std::string> reachable(const std::string& folder) const;
};

// The markers around the two parts of the rules in ARCHITECTURE.md.
inline constexpr std::string_view kLayerTableBegin = "<!-- begin layer table -->";
inline constexpr std::string_view kLayerTableEnd = "<!-- end layer table -->";
inline constexpr std::string_view kDeliverablesBegin = "<!-- begin deliverables -->";
inline constexpr std::string_view kDeliverablesEnd = "<!-- end deliverables -->";

// Reads the rules from the text of ARCHITECTURE.md: between the layer-table markers, table rows
// "| `folder` | `other`, `another` |" (a row whose second cell names nothing: a folder that
// includes no other), its header and separator rows passed over; between the deliverables'
// markers, the backquoted folder names ("`push/`"). Returns nothing, with the reason in `*error`
// when `error` is given, when a marker is missing, a row is malformed or a folder has two rows.
std::optional<IncludeRules> parseIncludeRules(std::string_view text, std::string* error = nullptr);

// One rule broken: where, and which rule.
struct Finding {
  std::string file;  // relative to the checked root, or "ARCHITECTURE.md" for the table itself
  int line = 0;      // 1-based; 0 for the table itself
  std::string message;

  bool operator==(const Finding&) const = default;
};

// What is wrong with the table itself: a row naming a folder that has no row, and loops (a
// folder that may include itself through others).
std::vector<Finding> checkTable(const IncludeRules& rules);

// Checks every C, C++ and Objective-C file below `root` (hidden folders and build folders, those
// holding a CMakeCache.txt, left out):
// - a file in platform/<folder>/ (outside any tests/ folder, which may include every platform
//   folder) includes from platform/<other>/ only when the layer table lets <folder> reach
//   <other>; a platform folder on disk without a row in the table is a finding too;
// - no file below platform/ includes a file of a deliverable;
// - no file of a deliverable includes a file of another deliverable.
// An include is "platform/<folder>/..." by its text, or a file of the tree found by its path
// relative to the including file's folder, else by the trailing components of any file of the
// tree (what the include folders of the build would find); one found in neither is a system or
// library header and is not judged. Findings are in file order, then line order.
std::vector<Finding> checkTree(const std::filesystem::path& root, const IncludeRules& rules);

}  // namespace sourcechecks
