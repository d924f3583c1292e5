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
// call reads or writes the file, so several objects (or processes) on one file agree. A file
// that cannot be opened is tried again at the next call; every failure is logged (subsystem
// "platform.foundation", category "UserDefaults").
//
// The file may hold other stores' tables beside the defaults' own. An index found damaged when
// the file is opened is rebuilt from its table. A file that is no database, or one of defaults
// alone damaged beyond that, is moved aside (<file>.damaged) and a fresh one takes its place with
// the entries that still read; a damaged file that holds other tables stays where it is.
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

  // The value under `key`, or nothing when absent (or the file cannot be read: logged).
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

  // Opens the file when it is not open yet; false (logged) when it cannot be. Lock held.
  bool ready() const;
  // Logs the failure to `what` and leaves no transaction open. Lock held.
  void failed(const std::string& what, const std::string& why) const;

  const std::filesystem::path path_;
  mutable std::mutex mutex_;              // one statement at a time on the connection
  mutable std::unique_ptr<Store> store_;  // absent until the file could be opened
};

}  // namespace platform
