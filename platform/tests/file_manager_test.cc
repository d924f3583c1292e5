/*
 * Checks that FileManager::replaceItem puts a source file at a destination path, starting from
 * four different things at the destination. It then inspects each folder's listing and the
 * contents of the files. Each case runs in its own subfolder of one temporary home, named after
 * the case.
 */
#include "platform/foundation/file_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "platform/testing/temp_home.h"

namespace {

namespace fs = std::filesystem;

// Creates or truncates the file; its folder must already exist, which the loop ensures before a
// case runs its setup.
void writeText(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

std::string readText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Lists only direct entries by file name; a symbolic link appears under its own name.
std::set<std::string> names(const fs::path& folder) {
  std::set<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    found.insert(entry.path().filename().string());
  }
  return found;
}

// The new file takes the destination's place whole, whatever was there, and leaves nothing else
// behind; what cannot be replaced is left as it was.
TEST(FileManager, ReplaceItemPutsTheFileInPlaceInOneStep) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder)> before;  // what is at "destination"
    bool replaced;
    std::set<std::string> after;  // the folder's names afterwards
  };
  const Case cases[] = {
      {"over a file",
       [](const fs::path& f) { writeText(f / "destination", "old"); },
       true,
       {"destination"}},
      {"where nothing is", [](const fs::path&) {}, true, {"destination"}},
      {"over a symbolic link, which is replaced, not followed",
       [](const fs::path& f) {
         writeText(f / "target", "target");
         fs::create_symlink(f / "target", f / "destination");
       },
       true,
       {"destination", "target"}},
      {"over a folder",
       [](const fs::path& f) { fs::create_directory(f / "destination"); },
       false,
       {"destination", "source"}},
  };
  platform::testing::TempHome home;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = home.path() / c.name;
    fs::create_directories(folder);
    c.before(folder);
    writeText(folder / "source", "new");
    EXPECT_EQ(platform::FileManager::defaultManager().replaceItem(folder / "destination",
                                                                  folder / "source"),
              c.replaced);
    // After success only the destination remains, plus an untouched link target, so the source was
    // moved rather than copied. After failure the source is still there.
    EXPECT_EQ(names(folder), c.after);
    if (c.replaced) {
      // symlink_status examines the destination itself, so a link left pointing at a regular file
      // would fail here.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "destination")));
      EXPECT_EQ(readText(folder / "destination"), "new");
    }
    if (fs::exists(folder / "target")) {
      EXPECT_EQ(readText(folder / "target"), "target");
    }
  }
}

}  // namespace
