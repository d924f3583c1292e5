// User defaults: an app's small typed key-value store, kept in an SQLite file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.h"

namespace platform {

// One defaults file. Values keep their kind (bool, integer, double, text, bytes, date, array,
// dictionary) through a write and a read. Each write is one SQLite transaction, so a crash leaves
// either the old or the new value, never a part. All operations are safe from any thread; every
// call reads or writes the file, so several objects (or processes) on one file agree.
class UserDefaults {
 public:
  // The running app's defaults: Library/Preferences/standard.sqlite in the app's data folder
  // (FileManager::applicationDirectory()). Follows $PLATFORM_HOME and the main bundle, so a test
  // that changes either gets a fresh store; earlier objects stay valid.
  static UserDefaults& standard();
  // The defaults kept in `file` (created with its folder on demand); one object per file.
  static UserDefaults& suite(const std::filesystem::path& file);
  // A defaults object on `file` of its own, apart from the one suite() shares, that opens the
  // file afresh: for a caller that checks a file it has just put in place (a repair tool, a
  // test). It agrees with every other object on the file, as each call reads or writes it.
  static std::unique_ptr<UserDefaults> makeDetached(const std::filesystem::path& file);

  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  // The value under `key`, or nothing when absent (or the file cannot be read).
  std::optional<Value> object(std::string_view key) const;
  // Typed reads: the value when it is of that kind, else the default shown.
  std::optional<std::string> string(std::string_view key) const;     // nothing
  std::optional<Dictionary> dictionary(std::string_view key) const;  // nothing
  bool boolForKey(std::string_view key) const;                       // false
  double doubleForKey(std::string_view key) const;                   // 0; integers widen
  std::int64_t integerForKey(std::string_view key) const;            // 0

  // Stores `value` under `key`, replacing what was there. A null value removes the key. Returns
  // false, leaving the stored value as it was, when the value holds an opaque object or the write
  // fails.
  bool set(const Value& value, std::string_view key);
  // Removes `key`; returns false only when the write fails.
  bool removeObject(std::string_view key);

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit UserDefaults(std::filesystem::path path);
  struct Store;

  const std::filesystem::path path_;
  mutable std::mutex mutex_;      // one statement at a time on the connection
  std::unique_ptr<Store> store_;  // absent when the file could not be opened
};

}  // namespace platform
