// Files and the app's standard folders.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/url.h"
#include "platform/foundation/value.h"

namespace platform {

// The standard folders of the running app and whole-file helpers. Stateless; safe from any thread.
class FileManager {
 public:
  static FileManager& defaultManager();

  // The app's own data folder: $PLATFORM_HOME/Apps/<main bundle identifier>. Created on demand.
  std::filesystem::path applicationDirectory() const;
  // The user caches folder of the running app (Library/Caches in the app folder), created on
  // demand; nothing when it cannot be created.
  std::optional<URL> cachesDirectory() const;
  // The app's temporary folder (tmp in the app folder), created on demand; nothing when it
  // cannot be created.
  std::optional<std::filesystem::path> temporaryDirectory() const;
  // The container of an app group: $PLATFORM_HOME/AppGroups/<identifier>, only when that folder
  // exists. Identifiers holding "/" or ".." have no container.
  std::optional<URL> containerURL(std::string_view groupIdentifier) const;

  bool fileExists(const std::filesystem::path& path) const;
  // The whole file, or nothing when it cannot be read, is not a regular file (a FIFO, a device,
  // a folder: never opened for reading, so nothing blocks) or holds more than `maximumLength`
  // bytes.
  std::optional<Data> contents(const std::filesystem::path& path,
                               std::size_t maximumLength = kDefaultMaximumLength) const;
  // Whether `path` names a regular file (following symbolic links).
  bool isRegularFile(const std::filesystem::path& path) const;
  // Puts the file at `source` in place of `destination` in one step where both are on one file
  // system (else by copying), so a reader never sees a partial file. Returns false on failure,
  // leaving `destination` as it was.
  bool replaceItem(const std::filesystem::path& destination,
                   const std::filesystem::path& source) const;
  // The limit contents() applies unless told otherwise.
  static constexpr std::size_t kDefaultMaximumLength = 64 << 20;
  // Writes `data` to `path`, replacing the file. Returns false on failure, and when something
  // other than a regular file (a FIFO, a device, a folder) is there.
  bool write(const Data& data, const std::filesystem::path& path) const;
};

}  // namespace platform
