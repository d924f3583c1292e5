#include "platform/foundation/environment.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/foundation/json.h"

namespace platform {

namespace {

std::mutex gMutex;
std::optional<DeviceProfile> gProfileOverride;
std::optional<double> gNowOverride;

std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void readText(const Dictionary& d, const char* key, std::string& field) {
  if (const Value* v = d.find(key); v && v->asString()) field = *v->asString();
}

void readOptionalText(const Dictionary& d, const char* key, std::optional<std::string>& field) {
  if (const Value* v = d.find(key); v && v->asString()) field = *v->asString();
}

void readNumber(const Dictionary& d, const char* key, double& field) {
  if (const Value* v = d.find(key); v && v->asNumber()) field = *v->asNumber();
}

}  // namespace

std::filesystem::path platformHome() {
  if (const char* home = std::getenv("PLATFORM_HOME"); home && *home) return home;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
    return std::filesystem::path(data) / "orvanta-platform";
  }
  const char* user = std::getenv("HOME");
  return std::filesystem::path(user ? user : "/tmp") / ".local/share/orvanta-platform";
}

DeviceProfile DeviceProfile::fromJSON(std::string_view text) {
  DeviceProfile profile;
  auto parsed = JSONSerialization::jsonObject(text);
  const Dictionary* d = parsed ? parsed->asDictionary() : nullptr;
  if (!d) return profile;
  readText(*d, "model", profile.model);
  readText(*d, "systemName", profile.systemName);
  readText(*d, "systemVersion", profile.systemVersion);
  readText(*d, "idiom", profile.idiom);
  readNumber(*d, "screenWidth", profile.screenWidth);
  readNumber(*d, "screenHeight", profile.screenHeight);
  readNumber(*d, "screenScale", profile.screenScale);
  readOptionalText(*d, "timeZone", profile.timeZone);
  readOptionalText(*d, "locale", profile.locale);
  readText(*d, "interfaceStyle", profile.interfaceStyle);
  profile.raw = *d;
  return profile;
}

DeviceProfile DeviceProfile::current() {
  {
    std::lock_guard lock(gMutex);
    if (gProfileOverride) return *gProfileOverride;
  }
  const auto path = platformHome() / "Device.json";
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return DeviceProfile{};
  return fromJSON(readWholeFile(path));
}

void DeviceProfile::setCurrent(std::optional<DeviceProfile> profile) {
  std::lock_guard lock(gMutex);
  gProfileOverride = std::move(profile);
}

bool DeviceProfile::systemVersionAtLeast(int major, int minor) const {
  int have[2] = {0, 0};
  std::sscanf(systemVersion.c_str(), "%d.%d", &have[0], &have[1]);
  return have[0] != major ? have[0] > major : have[1] >= minor;
}

std::optional<double> Clock::parse(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string owned(text);
  char* end = nullptr;
  double seconds = std::strtod(owned.c_str(), &end);
  if (end && *end == '\0') return seconds;

  std::tm tm{};
  const char* rest = strptime(owned.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
  if (!rest) return std::nullopt;
  double fraction = 0;
  if (*rest == '.') {
    char* after = nullptr;
    fraction = std::strtod(rest, &after);
    rest = after;
  }
  long offset = 0;
  if (*rest == 'Z') {
    ++rest;
  } else if (*rest == '+' || *rest == '-') {
    int hours = 0, minutes = 0;
    if (std::sscanf(rest + 1, "%2d:%2d", &hours, &minutes) != 2 &&
        std::sscanf(rest + 1, "%2d%2d", &hours, &minutes) != 2) {
      return std::nullopt;
    }
    offset = (hours * 3600L + minutes * 60L) * (*rest == '-' ? -1 : 1);
    rest += std::string_view(rest).size();
  } else {
    return std::nullopt;
  }
  if (*rest != '\0') return std::nullopt;
  return static_cast<double>(timegm(&tm) - offset) + fraction;
}

double Clock::now() {
  {
    std::lock_guard lock(gMutex);
    if (gNowOverride) return *gNowOverride;
  }
  if (const char* fixed = std::getenv("PLATFORM_NOW"); fixed && *fixed) {
    if (auto parsed = parse(fixed)) return *parsed;
  }
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void Clock::setNow(std::optional<double> secondsSince1970) {
  std::lock_guard lock(gMutex);
  gNowOverride = secondsSince1970;
}

}  // namespace platform
