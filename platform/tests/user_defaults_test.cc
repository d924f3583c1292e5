#include "platform/foundation/user_defaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/foundation/error.h"
#include "platform/testing/temp_home.h"

namespace {

using platform::Dictionary;
using platform::UserDefaults;
using platform::Value;

TEST(UserDefaults, ValuesKeepTheirKind) {
  platform::testing::TempHome home;
  auto& defaults = UserDefaults::standard();
  const Dictionary nested{{"flag", true},
                          {"count", 3},
                          {"ratio", 2.0},
                          {"bytes", platform::Data{0, 255}},
                          {"when", platform::Date{12.5}},
                          {"list", platform::Array{Value(1), Value("x"), Value()}}};
  const std::pair<const char*, Value> cases[] = {
      {"bool", Value(false)},
      {"integer", Value(-7)},
      {"whole double", Value(3.0)},
      {"double", Value(0.1)},
      {"text", Value("日本 \"q\"")},
      {"empty text", Value("")},
      {"bytes", Value(platform::Data{1, 2, 3})},
      {"date", Value(platform::Date{1700000000.25})},
      {"dictionary", Value(nested)},
      {"empty dictionary", Value(Dictionary{})},
  };
  for (const auto& [key, value] : cases) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(defaults.set(value, key));
    auto read = defaults.object(key);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->kind(), value.kind());
    EXPECT_EQ(*read, value);
  }
  // Typed reads take only their own kind.
  EXPECT_FALSE(defaults.boolForKey("integer"));
  EXPECT_EQ(defaults.doubleForKey("integer"), -7);
  EXPECT_EQ(defaults.integerForKey("double"), 0);
  EXPECT_FALSE(defaults.string("integer"));
  EXPECT_EQ(defaults.dictionary("dictionary"), nested);
}

TEST(UserDefaults, RemovalAndRefusedValues) {
  platform::testing::TempHome home;
  auto& defaults = UserDefaults::standard();
  defaults.set(Value("kept"), "k");
  EXPECT_FALSE(defaults.set(platform::errorValue(platform::Error{"d", 1, {}}), "k"));
  EXPECT_FALSE(defaults.set(Value(Dictionary{{"e", platform::errorValue({})}}), "k"));
  EXPECT_EQ(defaults.string("k"), "kept");
  EXPECT_TRUE(defaults.set(Value(), "k"));
  EXPECT_FALSE(defaults.object("k"));
  EXPECT_TRUE(defaults.removeObject("never-there"));
}

TEST(UserDefaults, StandardBelongsToTheAppAndLivesInItsFile) {
  std::filesystem::path file;
  {
    platform::testing::TempHome first;
    UserDefaults::standard().set(Value(1), "n");
    file = UserDefaults::standard().path();
    EXPECT_TRUE(std::filesystem::exists(file));
    platform::testing::TempHome second;
    EXPECT_FALSE(UserDefaults::standard().object("n"));
    EXPECT_NE(UserDefaults::standard().path(), file);
  }
  // A second object on the same file (another process would do the same) reads the value.
  platform::testing::TempHome third;
  auto copy = third.path() / "copy.sqlite";
  auto& writer = UserDefaults::suite(copy);
  writer.set(Value("v"), "k");
  EXPECT_EQ(UserDefaults::suite(third.path() / "." / "copy.sqlite").string("k"), "v");
}

// A file that is no database, or whose pages are damaged, reads as empty; it is moved aside whole
// and a fresh store takes its place, so a value written afterwards is kept (on a damaged page a
// write could succeed and never be read again).
TEST(UserDefaults, ADamagedFileIsSetAsideAndWritesAreKept) {
  platform::testing::TempHome home;
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> damage;
  };
  const Case cases[] = {
      {"not a database",
       [](const std::filesystem::path& file) { std::ofstream(file) << "not a database"; }},
      {"a damaged table page",
       [](const std::filesystem::path& file) {
         UserDefaults::makeDetached(file)->set(Value(Dictionary{{"streak", 3}}), "old");
         // The table's root is page 2: spoil its page header.
         std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
         bytes.seekp(4096);
         bytes.write("\xff\xff\xff\xff\xff\xff\xff\xff", 8);
       }},
      {"an index that disagrees with its table",
       [](const std::filesystem::path& file) {
         UserDefaults::makeDetached(file)->set(Value(1), "old");
         // The key's index is page 3: rename the key there only.
         std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
         std::string page(4096, '\0');
         bytes.seekg(8192);
         bytes.read(page.data(), 4096);
         const auto at = page.find("old");
         ASSERT_NE(at, std::string::npos);
         bytes.seekp(8192 + static_cast<std::streamoff>(at));
         bytes.write("odd", 3);
       }},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = home.path() / ("defaults" + std::to_string(index++) + ".sqlite");
    c.damage(file);
    const auto damagedSize = std::filesystem::file_size(file);

    auto defaults = UserDefaults::makeDetached(file);
    EXPECT_FALSE(defaults->object("old"));
    const Value value(Dictionary{{"streak", 4}, {"name", "x"}});
    EXPECT_TRUE(defaults->set(value, "new"));
    EXPECT_EQ(defaults->object("new"), value);
    EXPECT_EQ(UserDefaults::makeDetached(file)->object("new"), value);
    std::error_code error;
    EXPECT_EQ(std::filesystem::file_size(file.string() + ".damaged", error), damagedSize);
  }
}

}  // namespace
