/*
 * Tests grid-widget-fixture by running it through the shell with PLATFORM_NOW and TZ fixed, so its
 * output depends only on its arguments; it also tests GameDatabaseWriter directly. The runs check
 * usage errors, that the seed alone decides the database, the shape of the stored rows and JSON,
 * and that a FIFO in place of a record file ends in failure.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "game_fixture.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/json.h"
#include "platform/foundation/time_zone.h"
#include "platform/testing/temp_home.h"

namespace {

namespace fs = std::filesystem;

class FixtureProgram : public ::testing::Test {
 protected:
  // Exit status of the program with `arguments` (run by `runner`, if any), its output
  // discarded.
  static int run(const std::string& arguments, const std::string& runner = "") {
    // The program path is single-quoted for the shell, and `runner`, such as "timeout 60 ", goes
    // in front of it.
    std::string command = "PLATFORM_NOW=2026-03-15T12:00:00Z TZ=Europe/Berlin " + runner + "'" +
                          FIXTURE_PROGRAM + "' " + arguments + " >/dev/null 2>&1";
    int status = std::system(command.c_str());
    // A run ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Every row of the game table, in order, as one text.
  static std::string dump(const fs::path& db) {
    // Joins the five columns of each row with "|", one line per row. ifnull shows a NULL dcDate as
    // "<null>", so NULL and empty text stay apart.
    auto database = platform::SQLiteDatabase::open(db, {});
    auto rows = database->prepare(
        "SELECT id, isDc, ifnull(dcDate,'<null>'), state, lastOperationTime FROM sudokuGame");
    std::string text;
    while (rows->step() == platform::SQLiteStatement::Step::row) {
      for (int c = 0; c < 5; ++c) text += std::string(rows->columnText(c).value_or("")) + "|";
      text += "\n";
    }
    return text;
  }

  platform::testing::TempHome home_;
  const fs::path& dir_ = home_.path();
};

TEST_F(FixtureProgram, BadInputExitsWithTwo) {
  // The cases cover no arguments, each required option missing, malformed or out-of-range numbers,
  // an unknown theme, --out without its value and an unknown option.
  const char* cases[] = {
      "",
      "--seed 1 --out x",
      "--rows 10 --out x",
      "--rows ten --seed 1 --out x",
      "--rows -1 --seed 1 --out x",
      "--rows 100000001 --seed 1 --out x",
      "--rows 10 --seed 1x --out x",
      "--rows 10 --seed 1 --out x --theme blue",
      "--rows 10 --seed 1 --out",
      "--rows 10 --seed 1 --out x --verbose",
  };
  for (const char* arguments : cases) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(run(arguments), 2);
  }
  EXPECT_EQ(run("--help"), 0);
}

TEST_F(FixtureProgram, SameSeedSameFilesAndTheRowsAsked) {
  // a and b share seed 7 and differ only in theme, which reaches settings.json alone, so their
  // databases must match; c's seed 8 must change it.
  ASSERT_EQ(run("--rows 500 --seed 7 --out '" + (dir_ / "a").string() + "'"), 0);
  ASSERT_EQ(run("--rows 500 --seed 7 --out '" + (dir_ / "b").string() + "' --theme dark"), 0);
  ASSERT_EQ(run("--rows 500 --seed 8 --out '" + (dir_ / "c").string() + "'"), 0);
  const std::string a = dump(dir_ / "a" / "Sudoku.db");
  // There is one newline per row, so 500 lines means 500 rows.
  EXPECT_EQ(std::count(a.begin(), a.end(), '\n'), 500);
  EXPECT_EQ(a, dump(dir_ / "b" / "Sudoku.db"));
  EXPECT_NE(a, dump(dir_ / "c" / "Sudoku.db"));
  // Every daily challenge has a zero-padded date; nothing lies after now.
  auto database = platform::SQLiteDatabase::open(dir_ / "a" / "Sudoku.db", {});
  auto counts = database->prepare(
      "SELECT sum(isDc = 1 AND dcDate LIKE '__/__/20__'), sum(isDc = 1), "
      "sum(lastOperationTime > 1773576000) FROM sudokuGame");
  ASSERT_EQ(counts->step(), platform::SQLiteStatement::Step::row);
  // More than 100 of the 500 rows must be daily challenges; about 200 are expected at the 40%
  // rate.
  EXPECT_GT(counts->columnInt(1), 100);
  // Every daily challenge must match the two-digit month and day pattern.
  EXPECT_EQ(counts->columnInt(0), counts->columnInt(1));
  EXPECT_EQ(counts->columnInt(2), 0);

  for (const char* name : {"operationRecord.json", "settings.json"}) {
    SCOPED_TRACE(name);
    auto data = platform::FileManager::defaultManager().contents(dir_ / "b" / name);
    ASSERT_TRUE(data);
    auto parsed = platform::JSONSerialization::jsonObject(
        std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    ASSERT_TRUE(parsed && parsed->asDictionary());
  }
  auto settings = platform::FileManager::defaultManager().contents(dir_ / "b" / "settings.json");
  EXPECT_NE(std::string(settings->begin(), settings->end()).find("\"dark\""), std::string::npos);
}

// Each name gets its own folder holding a FIFO at that file's path. Opening a FIFO for writing
// blocks until a reader comes, and the run must report failure with 1.
TEST_F(FixtureProgram, AFIFOInPlaceOfARecordFileFailsRatherThanWaitsForAReader) {
  for (const char* name : {"operationRecord.json", "settings.json"}) {
    SCOPED_TRACE(name);
    const fs::path folder = dir_ / name;
    fs::create_directories(folder);
    ASSERT_EQ(::mkfifo((folder / name).c_str(), 0600), 0);
    // `timeout` only ends a program that waits on the FIFO (it then exits with 124).
    EXPECT_EQ(run("--rows 10 --seed 1 --out '" + folder.string() + "'", "timeout 60 "), 1);
  }
}

TEST(GameDatabaseWriter, KeepsNullsAndTexts) {
  platform::testing::TempHome home;
  const fs::path path = home.path() / "writer.db";
  auto writer = fixtures::GameDatabaseWriter::create(path);
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->insert(
      {.dcDate = std::nullopt, .state = std::nullopt, .isDc = 1, .lastOperationTime = 5}));
  ASSERT_TRUE(
      writer->insert({.dcDate = "03/07/2026", .state = 15, .isDc = 1, .lastOperationTime = -5}));
  ASSERT_TRUE(writer->commit());
  auto database = platform::SQLiteDatabase::open(path, {});
  auto rows = database->prepare("SELECT dcDate, state, lastOperationTime FROM sudokuGame");
  ASSERT_EQ(rows->step(), platform::SQLiteStatement::Step::row);
  EXPECT_FALSE(rows->columnText(0));
  EXPECT_TRUE(rows->columnIsNull(1));
  ASSERT_EQ(rows->step(), platform::SQLiteStatement::Step::row);
  EXPECT_EQ(rows->columnText(0), "03/07/2026");
  EXPECT_EQ(rows->columnInt(1), 15);
  EXPECT_EQ(rows->columnInt64(2), -5);
  EXPECT_EQ(rows->step(), platform::SQLiteStatement::Step::done);
}

}  // namespace
