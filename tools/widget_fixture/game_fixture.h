// Fixtures of the main app's shared files: the game database "Sudoku.db" and the record files
// "operationRecord.json" and "settings.json".
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"

namespace fixtures {

// One row of the `sudokuGame` table; absent values are stored as NULL.
struct GameRow {
  std::optional<std::string> dcDate;  // "MM/DD/YYYY" for daily challenges
  std::optional<std::int64_t> state;  // 0 in progress, 15 won, 25 and others finished
  std::int64_t isDc = 1;
  std::int64_t lastOperationTime = 0;  // whole seconds since 1970
};

// Writes a new game database with the main app's `sudokuGame` table, all rows in one
// transaction. Used from one thread.
class GameDatabaseWriter {
 public:
  // Replaces any file at `path` with an empty database. Nothing (and `*error`) on failure.
  static std::unique_ptr<GameDatabaseWriter> create(const std::filesystem::path& path,
                                                    std::string* error = nullptr);
  // Adds one row (the columns the widgets do not read get plain values). False on failure.
  bool insert(const GameRow& row);
  // Commits the rows; the writer is done afterwards. False on failure.
  bool commit(std::string* error = nullptr);

 private:
  GameDatabaseWriter() = default;
  std::unique_ptr<platform::SQLiteDatabase> database_;
  std::unique_ptr<platform::SQLiteStatement> insert_;
};

struct FixtureOptions {
  std::uint64_t rows = 1000;
  std::uint64_t seed = 1;
  std::string theme = "light";  // "light" or "dark": settings.json's theme
};

// Writes "Sudoku.db" (`rows` games over the two years up to today, in the current time zone,
// about 40% daily challenges), "operationRecord.json" and "settings.json" into `folder`
// (created when missing). The same options, clock and time zone give the same files.
// Returns false with `*error` on failure.
bool writeFixture(const std::filesystem::path& folder, const FixtureOptions& options,
                  std::string* error = nullptr);

}  // namespace fixtures
