/*
 * Exercises the SQLite wrapper on a real file that the fixture builds with table t, holding one
 * row of values and one of NULLs. The tests cover reading, binding and NULL columns, read-only
 * opens, a non-database file, a locked file, a FIFO journal, and the allowOnlyTableReads
 * restriction. Each test reopens the file with SQLiteDatabase::open, whose default options open
 * read-only without creating, as ReadOnlyNeverWritesNorCreates shows. Statements step and report
 * row, done or error.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"
#include "platform/testing/temp_home.h"

namespace {

namespace fs = std::filesystem;
using platform::SQLiteDatabase;
using Step = platform::SQLiteStatement::Step;

class SQLiteFile : public ::testing::Test {
 protected:
  // The setup connection is a local, so it is closed when SetUp returns and each test starts with
  // no other handle on the file.
  void SetUp() override {
    path_ = home_.path() / "sqlite-test.db";
    auto db = SQLiteDatabase::open(path_, {.readOnly = false, .create = true});
    ASSERT_TRUE(db);
    ASSERT_TRUE(
        db->execute("CREATE TABLE t (a INTEGER, b TEXT); INSERT INTO t VALUES (1, 'x');"
                    "INSERT INTO t VALUES (NULL, NULL);"));
  }
  platform::testing::TempHome home_;
  fs::path path_;
};

TEST_F(SQLiteFile, ReadsRowsBindsAndNulls) {
  auto db = SQLiteDatabase::open(path_, {});
  ASSERT_TRUE(db);
  auto statement = db->prepare("SELECT a, b FROM t WHERE ifnull(a, 0) >= ? ORDER BY rowid");
  ASSERT_TRUE(statement);
  // Parameters are numbered from 1 and the query has one, so binding index 2 fails.
  EXPECT_TRUE(statement->bindInt64(1, 0));
  EXPECT_FALSE(statement->bindInt64(2, 0));
  ASSERT_EQ(statement->step(), Step::row);
  EXPECT_EQ(statement->columnInt(0), 1);
  EXPECT_EQ(statement->columnText(1), "x");
  ASSERT_EQ(statement->step(), Step::row);
  EXPECT_TRUE(statement->columnIsNull(0));
  // A NULL reads as 0 through columnInt and as no text through columnText.
  EXPECT_EQ(statement->columnInt(0), 0);
  EXPECT_FALSE(statement->columnText(1));
  EXPECT_EQ(statement->step(), Step::done);
  // Statements may outlive their connection object.
  db.reset();
  // Reset rewinds the statement, so stepping again yields the first row once more.
  EXPECT_TRUE(statement->reset());
  EXPECT_EQ(statement->step(), Step::row);
}

TEST_F(SQLiteFile, ReadOnlyNeverWritesNorCreates) {
  auto db = SQLiteDatabase::open(path_, {});
  ASSERT_TRUE(db);
  std::string error;
  EXPECT_FALSE(db->execute("INSERT INTO t VALUES (2, 'y')", &error));
  EXPECT_NE(error.find("readonly"), std::string::npos) << error;
  // Without create, opening a missing path fails with a message and leaves no file behind.
  EXPECT_FALSE(SQLiteDatabase::open(path_.string() + "-missing", {}, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists(path_.string() + "-missing"));
}

TEST_F(SQLiteFile, NotADatabaseFailsAtItsFirstStatement) {
  // Open alone does not read the content, so the damage only shows when the first statement is
  // prepared.
  std::ofstream(path_, std::ios::trunc) << "this is a text file, long enough to have a header....";
  auto db = SQLiteDatabase::open(path_, {});
  ASSERT_TRUE(db);
  std::string error;
  EXPECT_FALSE(db->prepare("SELECT a FROM t", &error));
  EXPECT_NE(error.find("not a database"), std::string::npos) << error;
}

TEST_F(SQLiteFile, LockedDatabaseFailsAfterTheBusyTimeout) {
  auto writer = SQLiteDatabase::open(path_, {.readOnly = false});
  // BEGIN EXCLUSIVE leaves the transaction open, so the writer holds its lock until the COMMIT
  // below.
  ASSERT_TRUE(writer->execute("BEGIN EXCLUSIVE; INSERT INTO t VALUES (3, 'z');"));
  // A 50 ms busy timeout keeps the blocked read short.
  auto reader = SQLiteDatabase::open(path_, {.busyTimeout = std::chrono::milliseconds(50)});
  ASSERT_TRUE(reader);
  // The lock may stop the statement at prepare (schema read) or at its first step.
  auto statement = reader->prepare("SELECT count(*) FROM t");
  if (statement) {
    EXPECT_EQ(statement->step(), Step::error);
  }
  ASSERT_TRUE(writer->execute("COMMIT"));
  statement = reader->prepare("SELECT count(*) FROM t");
  ASSERT_TRUE(statement);
  ASSERT_EQ(statement->step(), Step::row);
  // Three rows: the two from setup and the one the writer committed.
  EXPECT_EQ(statement->columnInt(0), 3);
}

TEST_F(SQLiteFile, AJournalThatIsNoRegularFileIsRefusedAtOpen) {
  // SQLite opens a journal it finds beside the file to see whether it must be rolled back; a
  // FIFO there would block that open, and with it the reader, until a writer came.
  const std::string journal = path_.string() + "-journal";
  // The FIFO sits where SQLite looks for the rollback journal, at the database path plus -journal.
  ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0);
  std::string error;
  auto db = SQLiteDatabase::open(path_, {}, &error);
  fs::remove(journal);
  EXPECT_FALSE(db);
  EXPECT_NE(error.find("journal"), std::string::npos) << error;
}

// With allowOnlyTableReads, reading g prepares only when g is a plain table. The three views are
// refused at prepare, and so is any function call, such as length.
TEST_F(SQLiteFile, OnlyTableReadsRefusesWhatASchemaCouldRunBehindAName) {
  struct Case {
    const char* name;
    const char* schema;  // defines `g`, read by the query below
    bool prepares;
  };
  const Case cases[] = {
      {"a table", "CREATE TABLE g (a INTEGER, b TEXT)", true},
      {"a view that never ends",
       "CREATE VIEW g AS WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c) "
       "SELECT n AS a, 'x' AS b FROM c",
       false},
      {"a view joining a table with itself", "CREATE VIEW g AS SELECT t1.a, t2.b FROM t t1, t t2",
       false},
      {"a view over a table function",
       "CREATE VIEW g AS SELECT j.key AS a, j.value AS b FROM json_each('[1,2]') j", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto writer = SQLiteDatabase::open(path_, {.readOnly = false});
      // At most one of the two exists from the previous case, so the drop that fails is ignored.
      writer->execute("DROP VIEW g");  // whichever the last case made
      writer->execute("DROP TABLE g");
      ASSERT_TRUE(writer->execute(c.schema));
    }
    auto db = SQLiteDatabase::open(path_, {});
    ASSERT_TRUE(db);
    db->allowOnlyTableReads();
    auto statement = db->prepare("SELECT a, b FROM g WHERE a >= ?");
    EXPECT_EQ(statement != nullptr, c.prepares);
    if (statement && c.prepares) {
      // The new table is empty, so the first step already reports done.
      EXPECT_EQ(statement->step(), Step::done);
    }
    EXPECT_FALSE(db->prepare("SELECT length(b) FROM t"));  // no function
  }
}

}  // namespace
