/*
 * Reads locale and time zone facts anew on every call, from the device profile first and then the
 * environment and system files. identifier() feeds languageCode() and regionCode(), so a profile
 * locale changes all three together, while timeZoneIdentifier() follows its own chain of sources
 * down to "GMT".
 */
#include "platform/foundation/current_locale.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/foundation/environment.h"
#include "platform/foundation/text.h"

namespace platform {

namespace {

// An unset variable and one set to empty text both give "", so either lets the search move on.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// "en_US.UTF-8@euro" -> "en_US"; "en-GB" stays.
std::string stripEncoding(std::string id) {
  // With no '.' or '@', find_first_of gives npos and substr keeps the whole text.
  id = id.substr(0, id.find_first_of(".@"));
  return id;
}

std::vector<std::string> subtags(const std::string& id) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Using <= keeps a final empty part: "en_US" gives {"en", "US"}, "en_" gives {"en", ""} and ""
  // gives {""}.
  while (start <= id.size()) {
    std::size_t end = id.find_first_of("_-", start);
    if (end == std::string::npos) end = id.size();
    parts.push_back(id.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool allOf(const std::string& text, int (*test)(int)) {
  if (text.empty()) return false;
  for (unsigned char c : text) {
    if (!test(c)) return false;
  }
  return true;
}

// The zone name inside a path such as /usr/share/zoneinfo/Europe/Berlin.
std::string zoneFromPath(const std::string& path) {
  const std::string marker = "zoneinfo/";
  auto at = path.find(marker);
  return at == std::string::npos ? "" : path.substr(at + marker.size());
}

}  // namespace

std::string CurrentLocale::identifier() {
  std::string id;
  // A locale in the profile wins even when it is empty; it then ends as "en_US_POSIX" below rather
  // than falling back to LC_ALL or LANG.
  if (auto profile = DeviceProfile::current(); profile.locale) {
    id = *profile.locale;
  } else {
    for (const char* name : {"LC_ALL", "LANG"}) {
      id = environment(name);
      if (!id.empty()) break;
    }
  }
  id = stripEncoding(id);
  return id.empty() ? "en_US_POSIX" : id;
}

std::optional<std::string> CurrentLocale::languageCode() {
  auto parts = subtags(identifier());
  if (parts.empty() || parts[0] == "C" || parts[0] == "POSIX" || !allOf(parts[0], std::isalpha)) {
    return std::nullopt;
  }
  return parts[0];
}

std::optional<std::string> CurrentLocale::regionCode() {
  auto parts = subtags(identifier());
  // Index 0 is the language; the first later part of the right shape wins, so "zh_Hant_TW" skips
  // "Hant" and gives "TW".
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if ((part.size() == 2 && allOf(part, std::isalpha)) ||
        (part.size() == 3 && allOf(part, std::isdigit))) {
      return asciiUppercased(part);
    }
  }
  return std::nullopt;
}

std::string CurrentLocale::timeZoneIdentifier() {
  if (auto profile = DeviceProfile::current(); profile.timeZone && !profile.timeZone->empty()) {
    return *profile.timeZone;
  }
  std::string tz = environment("TZ");
  // A leading ':' (as in ":Europe/Berlin") is dropped before the value is judged.
  if (!tz.empty() && tz[0] == ':') tz.erase(0, 1);
  if (!tz.empty()) {
    // A value that is not a path is returned unchecked; a path without "zoneinfo/" falls through
    // to the files below.
    if (tz[0] != '/') return tz;
    if (auto zone = zoneFromPath(tz); !zone.empty()) return zone;
  }
  std::ifstream file("/etc/timezone");
  std::string line;
  if (file && std::getline(file, line) && !trimmingASCIIWhitespace(line).empty()) {
    return std::string(trimmingASCIIWhitespace(line));
  }
  std::error_code error;
  auto target = std::filesystem::read_symlink("/etc/localtime", error);
  if (!error) {
    if (auto zone = zoneFromPath(target.string()); !zone.empty()) return zone;
  }
  return "GMT";
}

}  // namespace platform
