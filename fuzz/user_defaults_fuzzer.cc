// User defaults over a damaged file: the input is written as the app's SQLite defaults file,
// which is then opened and read as at the app's start. Properties: opening and reading never
// crash, whatever the file holds; a value the store says it wrote reads back equal.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/foundation/user_defaults.h"

namespace {

// The keys the file's table holds, read with SQLite directly (nothing when it cannot be read).
std::vector<std::string> keysIn(const std::filesystem::path& file) {
  std::vector<std::string> keys;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key FROM defaults LIMIT 64", -1, &statement, nullptr) ==
        SQLITE_OK) {
      while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        if (text)
          keys.emplace_back(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
      }
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close_v2(db);
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path file =
      std::filesystem::path(fuzz::useTemporaryHome()) / "standard.sqlite";
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::error_code ignored;
    std::filesystem::remove(file.string() + suffix, ignored);
  }
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const std::vector<std::string> keys = keysIn(file);

  auto defaults = platform::UserDefaults::makeDetached(file);
  for (const std::string& key : keys) {
    defaults->object(key);
    defaults->string(key);
    defaults->dictionary(key);
    defaults->boolForKey(key);
    defaults->doubleForKey(key);
    defaults->integerForKey(key);
  }
  const platform::Value written(platform::Dictionary{{"streak", 3}, {"name", "fuzz"}});
  if (defaults->set(written, "fuzz.check")) {
    fuzz::require(defaults->object("fuzz.check") == written, "a written value reads back equal");
  }
  return 0;
}
