/*
 * Loads a bundle folder into a Bundle. The constructor parses Info.json and the first
 * localization's strings table once. Asset and resource lookups check the filesystem again on
 * every call. The main bundle is a process-wide pointer, created lazily under one mutex and
 * replaced by setMain, which keeps every earlier instance alive. Asset choice runs assetFiles and
 * then assetFileForScale.
 */
#include "platform/foundation/bundle.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/foundation/current_locale.h"
#include "platform/foundation/json.h"

namespace platform {

namespace {

// An unreadable file, text that does not parse, or JSON whose top level is not an object all give
// an empty dictionary, so a missing bundle just loads empty.
Dictionary readDictionary(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  auto parsed = JSONSerialization::jsonObject(text.str());
  if (parsed && parsed->asDictionary()) return std::move(*parsed->asDictionary());
  return {};
}

// Refuses empty names and any holding a slash, "..", or NUL, so joining the name onto a bundle
// folder cannot climb out of it.
bool isSafeName(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos &&
         name.find("..") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// Falls back to the relative name "program" when the link cannot be read, so callers always get
// some filename.
std::filesystem::path programPath() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path("program") : path;
}

// The main bundle lives until the process ends and is never destroyed: threads that outlive
// main() (a URL session's worker finishing a download) may still read it while the process exits.
std::mutex gMainMutex;
Bundle* gMain = nullptr;

std::filesystem::path defaultMainFolder() {
  // An empty PLATFORM_BUNDLE counts as unset. Example: the program /opt/app/bin/tool gives
  // /opt/app/share/tool.
  if (const char* folder = std::getenv("PLATFORM_BUNDLE"); folder && *folder) return folder;
  auto exe = programPath();
  return exe.parent_path().parent_path() / "share" / exe.filename();
}

}  // namespace

std::string programName() { return programPath().filename().string(); }

Bundle::Bundle(std::filesystem::path folder) : folder_(std::move(folder)) {
  info_ = readDictionary(folder_ / "Info.json");
  const Value* id = info_.find("CFBundleIdentifier");
  // The fallback identifier is used when the key is absent or not a string.
  identifier_ = id && id->asString() ? *id->asString() : "com.orvanta." + programName();
  auto languages = localizations();
  // strings_ comes from localizations()[0], so "en" wins whenever it exists, whatever the user's
  // locale.
  if (!languages.empty()) strings_ = readDictionary(folder_ / "strings" / (languages[0] + ".json"));
}

const Bundle& Bundle::main() {
  std::lock_guard lock(gMainMutex);
  // The lock makes concurrent first calls build only one bundle.
  if (!gMain) gMain = new Bundle(defaultMainFolder());
  return *gMain;
}

void Bundle::setMain(std::optional<std::filesystem::path> folder) {
  std::lock_guard lock(gMainMutex);
  // The previous bundle is kept alive (and so never freed): callers may still hold references.
  static auto* retired = new std::vector<Bundle*>;
  if (gMain) retired->push_back(gMain);
  gMain = new Bundle(folder ? *folder : defaultMainFolder());
}

std::vector<std::string> Bundle::localizations() const {
  std::vector<std::string> languages;
  std::error_code error;
  // The error_code overload turns a missing strings folder into an empty list instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder_ / "strings", error)) {
    if (entry.path().extension() == ".json") languages.push_back(entry.path().stem().string());
  }
  std::sort(languages.begin(), languages.end(), [](const auto& a, const auto& b) {
    // "en" sorts before everything, then the rest alphabetically. Example: {fr, en, de} becomes
    // {en, de, fr}.
    return (a == "en") != (b == "en") ? a == "en" : a < b;
  });
  return languages;
}

std::vector<std::string> Bundle::preferredLocalizations() const {
  auto languages = localizations();
  const std::string locale = CurrentLocale::identifier();
  const std::string language = CurrentLocale::languageCode().value_or("");
  // A full match ("pt-BR" for pt_BR) beats a language match ("pt").
  std::string full = locale;
  std::replace(full.begin(), full.end(), '_', '-');
  for (const std::string& wanted : {full, language}) {
    auto match = std::find(languages.begin(), languages.end(), wanted);
    // An empty language code is skipped even if some stem happened to match it.
    if (!wanted.empty() && match != languages.end()) {
      // Rotating only the match to the front keeps the others in localizations() order. Example:
      // locale pt_BR with {en, pt, pt-BR} matches "pt-BR" first and gives {pt-BR, en, pt}.
      std::rotate(languages.begin(), match, match + 1);
      break;
    }
  }
  return languages;
}

std::string Bundle::localizedString(std::string_view key) const {
  const Value* text = strings_.find(key);
  return text && text->asString() ? *text->asString() : std::string(key);
}

std::vector<AssetFile> Bundle::assetFiles(std::string_view name) const {
  std::vector<AssetFile> files;
  if (!isSafeName(name)) return files;
  const std::filesystem::path assets = folder_ / "assets";
  auto add = [&](const std::string& file, int scale) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(assets / file, error)) return false;
    files.push_back({assets / file, scale});
    return true;
  };
  const std::string base(name);
  // An @1x file takes priority over the plain name. Both count as scale 1, so files stays ordered
  // smallest scale first.
  if (!add(base + "@1x.png", 1)) add(base + ".png", 1);
  add(base + "@2x.png", 2);
  add(base + "@3x.png", 3);
  return files;
}

std::optional<AssetFile> Bundle::assetPath(std::string_view name, double scale) const {
  return assetFileForScale(assetFiles(name), scale);
}

std::optional<AssetFile> assetFileForScale(const std::vector<AssetFile>& files, double scale) {
  if (files.empty()) return std::nullopt;
  for (const AssetFile& file : files) {
    // Example: with files at 1x and 3x, scale 2 picks 3x, and scale 4 finds none large enough and
    // returns 3x.
    if (file.scale >= scale) return file;
  }
  return files.back();
}

std::optional<URL> Bundle::url(std::string_view forResource, std::string_view withExtension) const {
  if (!isSafeName(forResource)) return std::nullopt;
  if (!withExtension.empty() && !isSafeName(withExtension)) return std::nullopt;
  const std::string file = appendingPathExtension(forResource, withExtension);
  // The bundle root is checked before assets/, so a root file of the same name shadows the asset.
  for (const auto& path : {folder_ / file, folder_ / "assets" / file}) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) continue;
    auto absolute = std::filesystem::absolute(path, error);
    // If absolute() fails, the unresolved path is used.
    return URL::fileURLWithPath((error ? path : absolute).string());
  }
  return std::nullopt;
}

}  // namespace platform
