// Prepared SQLite statements owned by RAII objects.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

struct sqlite3_stmt;

namespace platform {

// One prepared statement of a SQLiteDatabase; finalising it is the destructor's job. Used from
// the thread that uses its connection. Not copyable.
class SQLiteStatement {
 public:
  enum class Step { row, done, error };

  explicit SQLiteStatement(sqlite3_stmt* statement) : statement_(statement) {}
  SQLiteStatement(const SQLiteStatement&) = delete;
  SQLiteStatement& operator=(const SQLiteStatement&) = delete;
  ~SQLiteStatement();

  // Bind parameter `index` (1-based). Return false when the index is out of range or the
  // statement is running.
  bool bindInt64(int index, std::int64_t value);
  bool bindDouble(int index, double value);
  bool bindText(int index, std::string_view value);
  bool bindBlob(int index, std::span<const std::uint8_t> value);
  bool bindNull(int index);

  // Runs the statement to its next row: row (columns readable), done, or error (busy past the
  // timeout, corrupt file...); the connection's errorMessage() tells which.
  Step step();
  // Rewinds the statement for another run; bindings stay.
  bool reset();

  // Columns of the current row (0-based). A NULL reads as no text, 0 and 0.0. The text view is
  // valid until the next step(), reset() or read of the same column as another type.
  std::optional<std::string_view> columnText(int column);
  // The bytes of a blob column (a text column's bytes, an empty span for NULL); valid as the
  // text view is.
  std::span<const std::uint8_t> columnBlob(int column);
  std::int32_t columnInt(int column);
  std::int64_t columnInt64(int column);
  double columnDouble(int column);
  bool columnIsNull(int column);

 private:
  sqlite3_stmt* statement_;
};

}  // namespace platform
