// tools/check-format on a small tree: it names the files that differ from the repository's
// .clang-format and fails, and passes a tree that matches.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testing/subprocess.h"
#include "platform/testing/temp_home.h"

namespace {

namespace fs = std::filesystem;

// Parent folders are made first because the test trees nest files such as src/deep/indent.h.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

TEST(CheckFormat, NamesTheFilesThatDifferAndFails) {
  platform::testing::TempHome tree;
  const std::string formatted = "int answer() { return 42; }\n";
  write(tree.path() / "src" / "tidy.cc", formatted);
  write(tree.path() / "src" / "tidy.h", "#pragma once\n\nint answer();\n");
  write(tree.path() / "main.m", "int main(void) { return 0; }\n");

  // The three files are already formatted, so the run passes; the count of 3 includes main.m, so
  // Objective-C files are checked too.
  auto result = platform::testing::runProgram(CHECK_FORMAT, {"--root", tree.path().string()});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("3 files match .clang-format"), std::string::npos) << result.out;

  // Past the 100 columns, and indented by four.
  write(tree.path() / "src" / "wide.cc",
        "int f() { return 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10 + 11 + 12 + 13 + 14 + 15 + 16 + "
        "17 + 18 + 19 + 20; }\n");
  write(tree.path() / "src" / "deep" / "indent.h", "struct S {\n    int x;\n};\n");
  result = platform::testing::runProgram(CHECK_FORMAT, {"--root", tree.path().string()});
  EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
  EXPECT_NE(result.out.find("2 file(s) differ"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("  src/wide.cc\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("  src/deep/indent.h\n"), std::string::npos) << result.out;
  // None of the already formatted files appears in the listing of those that differ.
  EXPECT_EQ(result.out.find("tidy"), std::string::npos) << result.out;

  // A hand-made table between the markers is left as it is.
  write(tree.path() / "src" / "wide.cc",
        "// clang-format off\nint f() { return 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10 + 11 + 12 + "
        "13 + 14 + 15 + 16 + 17 + 18 + 19 + 20; }\n// clang-format on\n");
  // With indent.h gone, only formatted files and the guarded wide.cc remain, so the run must pass.
  fs::remove(tree.path() / "src" / "deep" / "indent.h");
  result = platform::testing::runProgram(CHECK_FORMAT, {"--root", tree.path().string()});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

TEST(CheckFormat, ATreeWithoutSourcesOrAMissingFileIsAnError) {
  platform::testing::TempHome tree;
  auto result = platform::testing::runProgram(CHECK_FORMAT, {"--root", tree.path().string()});
  // A tree with no sources is a usage error, status 2, not a pass.
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.err.find("no source files"), std::string::npos) << result.err;

  // A named file that does not exist makes the formatter fail, also status 2.
  result = platform::testing::runProgram(CHECK_FORMAT, {"--root", tree.path().string(), "gone.cc"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.err.find("clang-format failed"), std::string::npos) << result.err;
}

}  // namespace
