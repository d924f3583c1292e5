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
  // The container of an app group: $PLATFORM_HOME/AppGroups/<identifier>, only when that folder
  // exists. Identifiers holding "/" or ".." have no container.
  std::optional<URL> containerURL(std::string_view groupIdentifier) const;

  bool fileExists(const std::filesystem::path& path) const;
  // The whole file, or nothing when it cannot be read.
  std::optional<Data> contents(const std::filesystem::path& path) const;
  // Writes `data` to `path`, replacing the file. Returns false on failure.
  bool write(const Data& data, const std::filesystem::path& path) const;
};

}  // namespace platform
