#include "platform/foundation/user_defaults.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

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

// Overwrites the first `text` found in `file` (in its page `page` when not 0; pages of 4096
// bytes, from 1) with `with`, or, when `header` is set, the header of the page it lies in.
void spoil(const std::filesystem::path& file, const std::string& text, const std::string& with,
           std::size_t page = 0, bool header = false) {
  std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(bytes)), std::istreambuf_iterator<char>());
  const std::size_t from = page == 0 ? 0 : (page - 1) * 4096;
  const auto at = all.find(text, from);
  ASSERT_TRUE(at != std::string::npos && (page == 0 || at < page * 4096)) << text;
  bytes.clear();
  bytes.seekp(static_cast<std::streamoff>(header ? at / 4096 * 4096 : at));
  bytes.write(with.data(), static_cast<std::streamsize>(with.size()));
}

// A damaged file never loses what still reads. An index that disagrees with its table is rebuilt
// from the table. A file that is no database, or whose table is damaged, is moved aside whole
// and a fresh store takes its place with the entries that still read, so a value written
// afterwards is kept (on a damaged page a write could succeed and never be read again).
TEST(UserDefaults, ADamagedFileKeepsWhatStillReadsAndTakesNewWrites) {
  platform::testing::TempHome home;
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> damage;
    bool keepsFirst;  // "k000" reads afterwards
    bool setAside;
  };
  const std::string spoilt = "\xff\xff\xff\xff\xff\xff\xff\xff";
  // `count` entries "k000", "k001"...; 200 of them take several pages.
  auto write = [](const std::filesystem::path& file, int count) {
    auto defaults = UserDefaults::makeDetached(file);
    for (int i = 0; i < count; ++i) {
      char key[8];
      std::snprintf(key, sizeof key, "k%03d", i);
      ASSERT_TRUE(defaults->set(Value(std::string(key) + std::string(80, '.') + key), key));
    }
  };
  const Case cases[] = {
      {"not a database",
       [](const std::filesystem::path& file) { std::ofstream(file) << "not a database"; }, false,
       true},
      {"the table's first page spoilt",
       [&](const std::filesystem::path& file) {
         write(file, 200);
         spoil(file, "k000.", spoilt, 0, true);
       },
       false, true},
      {"a later page of the table spoilt",
       [&](const std::filesystem::path& file) {
         write(file, 200);
         spoil(file, "k199.", spoilt, 0, true);
       },
       true, true},
      {"an index that disagrees with its table",
       [&](const std::filesystem::path& file) {
         write(file, 5);
         // The table is page 2, its key's index page 3: rename a key there only.
         spoil(file, "k000", "k00x", 3);
       },
       true, false},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = home.path() / ("defaults" + std::to_string(index++) + ".sqlite");
    c.damage(file);
    const auto damagedSize = std::filesystem::file_size(file);

    auto defaults = UserDefaults::makeDetached(file);
    EXPECT_EQ(defaults->string("k000").has_value(), c.keepsFirst);
    const Value value(Dictionary{{"streak", 4}, {"name", "x"}});
    EXPECT_TRUE(defaults->set(value, "new"));
    EXPECT_EQ(defaults->object("new"), value);
    EXPECT_EQ(UserDefaults::makeDetached(file)->object("new"), value);
    EXPECT_EQ(UserDefaults::makeDetached(file)->string("k000").has_value(), c.keepsFirst);
    std::error_code error;
    EXPECT_EQ(std::filesystem::exists(file.string() + ".damaged"), c.setAside);
    if (c.setAside) {
      EXPECT_EQ(std::filesystem::file_size(file.string() + ".damaged", error), damagedSize);
    }
  }
}

// Connections that open a new defaults file at the same moment (other processes, or objects
// of their own in one process) all get a store: the one that loses the race for the file's
// setup waits and retries, so no write is lost. Six writers meet at each of 60 new files.
TEST(UserDefaults, WritersOpeningANewFileAtOnceKeepEveryWrite) {
  platform::testing::TempHome home;
  constexpr int kWriters = 6;
  constexpr int kFiles = 60;
  auto file = [&](int index) { return home.path() / (std::to_string(index) + ".sqlite"); };
  std::barrier meet(kWriters);
  std::vector<std::thread> writers;
  for (int writer = 0; writer < kWriters; ++writer) {
    writers.emplace_back([&, writer] {
      for (int index = 0; index < kFiles; ++index) {
        meet.arrive_and_wait();
        auto defaults = UserDefaults::makeDetached(file(index));
        EXPECT_TRUE(defaults->set(Value("written"), "k" + std::to_string(writer)))
            << "file " << index << ", writer " << writer;
      }
    });
  }
  for (auto& writer : writers) writer.join();
  for (int index = 0; index < kFiles; ++index) {
    auto defaults = UserDefaults::makeDetached(file(index));
    for (int writer = 0; writer < kWriters; ++writer) {
      EXPECT_EQ(defaults->string("k" + std::to_string(writer)), "written")
          << "file " << index << ", writer " << writer;
    }
  }
}

}  // namespace
