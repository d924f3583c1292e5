// The running program's main bundle: its information dictionary, strings and assets.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/url.h"
#include "platform/foundation/value.h"

namespace platform {

// One PNG file of a bundle's image asset and the scale it was drawn for, in pixels per point.
struct AssetFile {
  std::filesystem::path path;
  int scale = 1;
  bool operator==(const AssetFile&) const = default;
};

// A bundle folder: Info.json (the information dictionary), strings/<language>.json (the default
// strings table) and assets/ (images by name, one PNG per scale as <name>@<n>x.png, or a plain
// <name>.png drawn for one pixel per point). Loaded once; immutable afterwards, so it may be
// read from any thread. main() and setMain() are safe from any thread.
class Bundle {
 public:
  // Loads the bundle in `folder`; a missing folder or file gives an empty bundle.
  explicit Bundle(std::filesystem::path folder);

  // The program's bundle: the one set by setMain(), else $PLATFORM_BUNDLE, else the program's
  // share folder (<program dir>/../share/<program name>).
  static const Bundle& main();
  // Replaces the main bundle for this process (tests, hosts); nothing restores the default.
  static void setMain(std::optional<std::filesystem::path> folder);

  const std::filesystem::path& bundlePath() const { return folder_; }
  const Dictionary& infoDictionary() const { return info_; }
  // The information dictionary's value under `key`, or nullptr.
  const Value* object(std::string_view key) const { return info_.find(key); }
  // "CFBundleIdentifier", or "com.orvanta." + the program name when Info.json lacks it.
  const std::string& bundleIdentifier() const { return identifier_; }
  // The languages the bundle has strings for, "en" first when present.
  std::vector<std::string> localizations() const;
  // The localizations in the order the user prefers them: the one matching the current
  // locale's language first, then the rest as localizations() lists them. Empty when the bundle
  // has none.
  std::vector<std::string> preferredLocalizations() const;

  // The text for `key` in the default strings table of the first localisation; the key itself
  // when the table lacks it.
  std::string localizedString(std::string_view key) const;
  // The files of the image asset `name`, smallest scale first: <name>@1x.png (else <name>.png),
  // <name>@2x.png, <name>@3x.png, those that are regular files. Empty when there is none; names
  // holding "/" or ".." are refused, so a name never reaches outside the bundle.
  std::vector<AssetFile> assetFiles(std::string_view name) const;
  // The file of the asset `name` for drawing at `scale` pixels per point (assetFileForScale of
  // assetFiles), or nothing.
  std::optional<AssetFile> assetPath(std::string_view name, double scale = 1) const;
  // The file URL of the resource `forResource`.`withExtension` (no dot when the extension is
  // empty): the regular file of that name in the bundle folder, else in its assets/ folder; or
  // nothing. Names and extensions holding "/", ".." or NUL, and empty names, are refused, so a
  // resource never lies outside the bundle.
  std::optional<URL> url(std::string_view forResource, std::string_view withExtension) const;

 private:
  std::filesystem::path folder_;
  Dictionary info_;
  Dictionary strings_;
  std::string identifier_;
};

// Of `files` (smallest scale first), the one to draw at `scale` pixels per point: the first drawn
// for that scale or more, else the largest; nothing when `files` is empty.
std::optional<AssetFile> assetFileForScale(const std::vector<AssetFile>& files, double scale);

// The program's own name (from /proc/self/exe).
std::string programName();

}  // namespace platform
