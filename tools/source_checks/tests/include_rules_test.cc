// The include rules: reading the table, judging the table, and judging the includes of a tree,
// on small trees with planted includes and on the project's own table.
#include "include_rules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/temp_home.h"

namespace {

namespace fs = std::filesystem;
using sourcechecks::checkTable;
using sourcechecks::checkTree;
using sourcechecks::Finding;
using sourcechecks::IncludeRules;
using sourcechecks::parseIncludeRules;

// Rules text as ARCHITECTURE.md holds it: a layer table and the deliverables.
std::string rulesText(const std::string& rows, const std::string& deliverables) {
  // A header row and a separator row come before `rows`, so every parse also passes over them;
  // each row in `rows` must end with a newline.
  return "# Architecture\n\n<!-- begin layer table -->\n| platform folder | may include "
         "|\n|---|---|\n" +
         rows +
         "<!-- end layer table -->\n\n<!-- begin deliverables -->\nDeliverables: " + deliverables +
         ".\n<!-- end deliverables -->\n";
}

IncludeRules rules(const std::string& rows,
                   const std::string& deliverables = "`push/`, `widgets/`, `zodarid/`") {
  std::string error;
  auto parsed = parseIncludeRules(rulesText(rows, deliverables), &error);
  // A parse failure fails the test, and empty rules are returned so the test can go on.
  EXPECT_TRUE(parsed) << error;
  return parsed.value_or(IncludeRules{});
}

// A small layered platform with three deliverables: dispatch < foundation < ui < uikit.
const char* kRows =
    "| `dispatch` | nothing |\n"
    "| `foundation` | `dispatch` |\n"
    "| `ui` | `foundation` |\n"
    "| `uikit` | `ui` |\n";

// A source tree in a temporary folder: every file given is written with its text.
class Tree {
 public:
  explicit Tree(const std::map<std::string, std::string>& files) {
    for (const auto& [path, text] : files) write(path, text);
  }
  // Parent folders are made first, so any nested path can be written; writing an existing path
  // replaces its text.
  void write(const std::string& path, const std::string& text) {
    fs::create_directories((root() / path).parent_path());
    std::ofstream(root() / path) << text;
  }
  const fs::path& root() const { return home_.path(); }

 private:
  platform::testing::TempHome home_;
};

// The tree every planted include goes into: each folder with a header of its own.
std::map<std::string, std::string> baseTree() {
  // Every include here is allowed by kRows. platform/objc has no row in kRows, so each test adds
  // one; push/src and widgets/src share support.h for the same-name case.
  return {
      {"platform/dispatch/queue.h", "#pragma once\n"},
      {"platform/foundation/value.h", "#pragma once\n#include \"platform/dispatch/queue.h\"\n"},
      {"platform/ui/color.h", "#pragma once\n#include \"platform/foundation/value.h\"\n"},
      {"platform/uikit/color.h", "#pragma once\n#include \"platform/ui/color.h\"\n"},
      {"platform/objc/runtime.h", "#pragma once\n"},
      {"push/include/OrvantaPushKit/ov_push.h", "#pragma once\n"},
      {"push/src/support.h", "#pragma once\n"},
      {"widgets/src/widget_helper.h", "#pragma once\n"},
      {"widgets/src/support.h", "#pragma once\n"},
      {"zodarid/include/OrvantaZodaRid/json.h", "#pragma once\n"},
      {"tools/backend.h", "#pragma once\n"},
  };
}

TEST(IncludeRules, PlantedIncludesAreFoundWithTheRuleTheyBreak) {
  struct Case {
    const char* what;
    const char* file;
    const char* text;
    // The finding's line and a part of its message; no line: no finding.
    int line;
    const char* message;
  };
  // In the first case ui's allowed set is its closure, foundation then dispatch, printed in sorted
  // order. <objc/runtime.h> ends like platform/objc/runtime.h, but platform files found by
  // trailing components are not targets. "support.h" from widgets/src is found beside the
  // including file, so push/src/support.h is never considered. "widget_helper.h" from zodarid/src
  // is not beside it and is found only in widgets/src. tools/ is neither platform nor deliverable,
  // so its file is not judged.
  const Case cases[] = {
      {"a lower layer including a higher one", "platform/ui/shape.cc",
       "#include \"platform/ui/color.h\"\n#include \"platform/uikit/color.h\"\n", 2,
       "platform/ui may not include platform/uikit (layer table in ARCHITECTURE.md: ui may "
       "include dispatch, foundation)"},
      {"the same by a relative path", "platform/ui/shape.cc", "#include \"../uikit/color.h\"\n", 1,
       "platform/ui may not include platform/uikit"},
      {"the bottom layer including another", "platform/dispatch/lock.cc",
       "// the lock\n\n#include <mutex>\n#  include \"platform/foundation/value.h\"\n", 4,
       "platform/dispatch may not include platform/foundation"},
      {"a folder reached through another", "platform/uikit/view.cc",
       "#include \"platform/dispatch/queue.h\"\n", 0, nullptr},
      {"a platform test includes any folder", "platform/tests/ui_test.cc",
       "#include \"platform/uikit/color.h\"\n", 0, nullptr},
      {"a folder's own tests/ folder too", "platform/dispatch/tests/queue_test.cc",
       "#include \"platform/uikit/color.h\"\n", 0, nullptr},
      {"a system header that ends like a platform file", "platform/dispatch/lock.cc",
       "#include <objc/runtime.h>\n", 0, nullptr},
      {"the platform including a deliverable", "platform/foundation/bundle.cc",
       "#include <OrvantaPushKit/ov_push.h>\n", 1,
       "of push/: the platform never includes a deliverable"},
      {"the platform's tests neither", "platform/tests/bundle_test.cc",
       "#include \"OrvantaZodaRid/json.h\"\n", 1,
       "of zodarid/: the platform never includes a deliverable"},
      {"a deliverable including another's public header", "push/src/ov_push.cc",
       "#include \"OrvantaZodaRid/json.h\"\n", 1,
       "includes \"OrvantaZodaRid/json.h\" of zodarid/: a deliverable never includes another "
       "deliverable"},
      {"a deliverable including another's own header by name", "zodarid/src/json.cc",
       "#import \"widget_helper.h\"\n", 1, "of widgets/: a deliverable never includes another"},
      {"a deliverable reaching into another by a relative path", "widgets/src/view.cc",
       "#include \"../../push/src/support.h\"\n", 1, "of push/: a deliverable never includes"},
      {"a name both have: the deliverable's own", "widgets/src/view.cc", "#include \"support.h\"\n",
       0, nullptr},
      {"a deliverable including the platform", "widgets/src/view.cc",
       "#include \"platform/uikit/color.h\"\n", 0, nullptr},
      {"what is neither platform nor deliverable is not judged", "tools/backend.cc",
       "#include \"OrvantaPushKit/ov_push.h\"\n#include \"OrvantaZodaRid/json.h\"\n", 0, nullptr},
  };
  // Without the objc row, every run would report platform/objc as missing a row.
  const IncludeRules layered = rules(kRows + std::string("| `objc` | `foundation` |\n"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree tree(baseTree());
    // The clean tree is checked first, so any finding after planting comes from the planted file.
    EXPECT_TRUE(checkTree(tree.root(), layered).empty()) << "before the planted file";
    tree.write(c.file, c.text);
    const std::vector<Finding> findings = checkTree(tree.root(), layered);
    if (c.message == nullptr) {
      EXPECT_TRUE(findings.empty()) << findings.front().file << ": " << findings.front().message;
      continue;
    }
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].file, c.file);
    EXPECT_EQ(findings[0].line, c.line);
    EXPECT_NE(findings[0].message.find(c.message), std::string::npos) << findings[0].message;
  }
}

// combine has no row: its files give one finding, at subject.cc, first in sorted order; its
// include of uikit gives no layer finding, since a rowless folder is not judged by the table.
TEST(IncludeRules, AFolderWithoutARowIsNamedOnce) {
  Tree tree(baseTree());
  tree.write("platform/combine/subject.h", "#include \"platform/uikit/color.h\"\n");
  tree.write("platform/combine/subject.cc", "#include \"platform/combine/subject.h\"\n");
  const auto findings = checkTree(tree.root(), rules(kRows + std::string("| `objc` | |\n")));
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].file, "platform/combine/subject.cc");
  EXPECT_NE(findings[0].message.find("platform/combine has no row in the layer table"),
            std::string::npos);
}

TEST(IncludeRules, BuildFoldersAndHiddenFoldersAreNotRead) {
  Tree tree(baseTree());
  // An empty CMakeCache.txt is enough, as sourceFiles only tests that the file exists.
  tree.write("build/release/CMakeCache.txt", "");
  tree.write("build/release/include/platform/ui/color.h", "#include \"platform/uikit/color.h\"\n");
  tree.write(".git/platform/ui/color.h", "#include \"platform/uikit/color.h\"\n");
  EXPECT_TRUE(checkTree(tree.root(), rules(kRows + std::string("| `objc` | |\n"))).empty());
}

TEST(IncludeRules, TheTableItselfIsChecked) {
  struct Case {
    const char* what;
    const char* rows;
    std::vector<std::string> messages;
  };
  // Messages list loop members in sorted order. In the loop of two, ui only reaches the loop, so
  // it yields no finding of its own. A folder naming itself holds itself in its closure, a loop of
  // one.
  const Case cases[] = {
      {"layered", kRows, {}},
      {"a loop of two",
       "| `foundation` | `oslog` |\n| `oslog` | `foundation` |\n| `ui` | `oslog` |\n",
       {"layer table: a loop among foundation, oslog"}},
      {"a loop of three, named once",
       "| `dispatch` | `kernel` |\n| `kernel` | `foundation` |\n| `foundation` | `dispatch` |\n",
       {"layer table: a loop among dispatch, foundation, kernel"}},
      {"a folder that names itself", "| `ui` | `ui` |\n", {"layer table: a loop among ui"}},
      {"a name without a row",
       "| `ui` | `uikit`, `foundation` |\n| `foundation` | |\n",
       {"layer table: ui names uikit, which has no row"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> messages;
    for (const auto& finding : checkTable(rules(c.rows))) messages.push_back(finding.message);
    // Order matters: findings for names without rows come before loops, each in folder order.
    ASSERT_EQ(messages.size(), c.messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
      EXPECT_NE(messages[i].find(c.messages[i]), std::string::npos) << messages[i];
    }
  }
}

TEST(IncludeRules, MalformedRulesSayWhy) {
  // The first text fails on the layer table before deliverables are sought. "none" has no
  // backquotes, so it names nothing. "| ui |" is refused because a row has already been read, so
  // it cannot be the header.
  const std::pair<std::string, const char*> cases[] = {
      {"no markers at all", "no layer table between"},
      {"<!-- begin layer table -->\n| `ui` | |\n<!-- end layer table -->\n",
       "no deliverables between"},
      {rulesText("", "`push/`"), "the layer table has no rows"},
      {rulesText("| `ui` | |\n| `ui` | `foundation` |\n", "`push/`"), "two rows for ui"},
      {rulesText("| `ui` `uikit` | |\n", "`push/`"), "more than one folder"},
      {rulesText("| `ui` | |\nui may include nothing\n", "`push/`"), "a line that is no table row"},
      {rulesText("| `ui` | |\n| ui | `foundation` |\n", "`push/`"), "a row that names no folder"},
      {rulesText("| `ui` | |\n", "none"), "no deliverables are named"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(expected);
    std::string error;
    EXPECT_FALSE(parseIncludeRules(text, &error));
    EXPECT_NE(error.find(expected), std::string::npos) << error;
  }
}

// The project's own table, as ARCHITECTURE.md states it: layered, and refusing the includes that
// once made loops of folders.
TEST(IncludeRules, TheProjectsTableRefusesTheOldLoops) {
  const char* source = std::getenv("ORVANTA_SOURCE_DIR");
  // The test fails, rather than skips, when the variable is unset.
  ASSERT_NE(source, nullptr) << "run under ctest, which sets ORVANTA_SOURCE_DIR";
  std::ifstream in(fs::path(source) / "ARCHITECTURE.md");
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  const auto project = parseIncludeRules(text.str(), &error);
  ASSERT_TRUE(project) << error;
  // The project's table must have no loops and no names without rows.
  EXPECT_TRUE(checkTable(*project).empty());
  EXPECT_EQ(project->deliverables, (std::set<std::string>{"push", "widgets", "zodarid"}));

  const std::pair<const char*, const char*> planted[] = {
      {"platform/foundation/fatal_error.cc", "platform/oslog/os_log.h"},
      {"platform/dispatch/unfair_lock.cc", "platform/kernel/kernel.h"},
      {"platform/kernel/kernel.cc", "platform/uikit/ui_device.h"},
      {"platform/ui/color.h", "platform/uikit/color.h"},
      {"platform/logsink/log_sink.cc", "platform/foundation/environment.h"},
  };
  for (const auto& [file, include] : planted) {
    SCOPED_TRACE(file);
    Tree tree({});
    // Every platform folder the table names, so none is missing a row.
    for (const auto& [folder, lower] : project->layers)
      tree.write("platform/" + folder + "/a.h", "");
    // The planted file holds the only include, and its header need not exist, as platform/
    // includes are judged by their text.
    tree.write(file, std::string("#include \"") + include + "\"\n");
    const auto findings = checkTree(tree.root(), *project);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].file, file);
    EXPECT_EQ(findings[0].line, 1);
  }
}

}  // namespace
