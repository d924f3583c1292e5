/*
 * Holds the process-wide settings: where the platform's files live, the device profile and the
 * clock. Both the profile and the time come first from an in-process override set by setCurrent()
 * or setNow(), guarded by one mutex, and otherwise from outside sources read again on every call:
 * Device.json under platformHome() for the profile, PLATFORM_NOW or the system clock for the time.
 * Clock::parse accepts epoch seconds or ISO 8601 and limits both to years 1 to 9999.
 */
#include "platform/foundation/environment.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/foundation/civil_days.h"
#include "platform/foundation/json.h"

namespace platform {

namespace {

// Guards both overrides; file and environment reads happen outside it.
std::mutex gMutex;
// Never destroyed: threads that outlive main() may still ask for the profile at exit.
std::optional<DeviceProfile>& gProfileOverride = *new std::optional<DeviceProfile>;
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
  // Order: PLATFORM_HOME as given, then a subdirectory of XDG_DATA_HOME, then one under
  // $HOME/.local/share, with /tmp in place of HOME when it is unset. Empty variables count as
  // unset.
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
  // Text that is not a JSON object gives a default profile with nothing read; each key below that
  // is missing or of another type keeps its default.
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
  // raw keeps every key of the object, including ones no field reads.
  profile.raw = *d;
  return profile;
}

DeviceProfile DeviceProfile::current() {
  {
    std::lock_guard lock(gMutex);
    // Only the override check needs the lock; the file read below runs without it.
    if (gProfileOverride) return *gProfileOverride;
  }
  const auto path = platformHome() / "Device.json";
  std::error_code error;
  // A missing or non-regular file, or one whose type cannot be checked, gives a default profile
  // without reading anything.
  if (!std::filesystem::is_regular_file(path, error)) return DeviceProfile{};
  return fromJSON(readWholeFile(path));
}

std::optional<std::string> DeviceProfile::fileProblem() {
  const auto path = platformHome() / "Device.json";
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  // No file is no problem: the profile then takes its defaults.
  if (!std::filesystem::exists(status)) return std::nullopt;
  if (!std::filesystem::is_regular_file(status)) return path.string() + " is not a regular file";
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read " + path.string();
  auto parsed = JSONSerialization::jsonObject(readWholeFile(path));
  if (!parsed || !parsed->asDictionary()) return path.string() + " is not a JSON object";
  return std::nullopt;
}

void DeviceProfile::setCurrent(std::optional<DeviceProfile> profile) {
  std::lock_guard lock(gMutex);
  gProfileOverride = std::move(profile);
}

bool DeviceProfile::systemVersionAtLeast(int major, int minor) const {
  int have[2] = {0, 0};
  std::sscanf(systemVersion.c_str(), "%d.%d", &have[0], &have[1]);
  // Major decides unless equal, then minor: "17.2" is at least (17, 1) and (16, 9) but not (17,
  // 3). Parts sscanf cannot read stay 0, so "17" reads as 17.0 and a non-numeric version as 0.0.
  return have[0] != major ? have[0] > major : have[1] >= minor;
}

namespace {

// The clock accepts years 1 to 9999, the range every calendar and formatter here can show.
constexpr double kEarliestSeconds = -62135596800.0;  // 0001-01-01T00:00:00Z
constexpr double kLatestSeconds = 253402300799.0;    // 9999-12-31T23:59:59Z

bool inClockRange(double seconds) {
  return std::isfinite(seconds) && seconds >= kEarliestSeconds && seconds <= kLatestSeconds;
}

// Reads exactly `count` ASCII digits at `at`, moving past them.
std::optional<int> digits(std::string_view text, std::size_t& at, std::size_t count) {
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[at + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  at += count;
  return value;
}

bool expect(std::string_view text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // Callers must pass month 1 to 12, as kDays[month - 1] needs it.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Epoch seconds in plain decimal: an optional sign, digits, an optional fraction and exponent.
// No hexadecimal, infinity or NaN.
std::optional<double> parseEpochSeconds(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  const std::size_t integerStart = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  bool anyDigits = at > integerStart;
  if (at < text.size() && text[at] == '.') {
    const std::size_t fractionStart = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    anyDigits = anyDigits || at > fractionStart;
  }
  if (!anyDigits) return std::nullopt;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t exponentStart = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == exponentStart) return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  // strtod needs a terminated string, hence the copy; the full grammar check above means it cannot
  // read hexadecimal, inf or nan, nor stop early: "1.", ".5" and "2e3" pass, "." and "1e" do not.
  const std::string owned(text);
  errno = 0;
  const double seconds = std::strtod(owned.c_str(), nullptr);
  // Too large a magnitude, such as 1e400, sets ERANGE and is refused.
  if (errno == ERANGE) return std::nullopt;
  return seconds;
}

// "YYYY-MM-DDTHH:MM:SS", an optional fraction, then "Z", "+HH:MM" or "+HHMM" (or "-").
std::optional<double> parseISO8601(std::string_view text) {
  std::size_t at = 0;
  auto year = digits(text, at, 4);
  if (!year || !expect(text, at, '-')) return std::nullopt;
  auto month = digits(text, at, 2);
  if (!month || !expect(text, at, '-')) return std::nullopt;
  auto day = digits(text, at, 2);
  if (!day || !expect(text, at, 'T')) return std::nullopt;
  auto hour = digits(text, at, 2);
  if (!hour || !expect(text, at, ':')) return std::nullopt;
  auto minute = digits(text, at, 2);
  if (!minute || !expect(text, at, ':')) return std::nullopt;
  auto second = digits(text, at, 2);
  if (!second) return std::nullopt;
  // Four-digit years keep the year within 1 to 9999; month is tested before daysInMonth is called,
  // and a second of 60 is refused.
  if (*year < 1 || *month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, *month) ||
      *hour > 23 || *minute > 59 || *second > 59) {
    return std::nullopt;
  }
  double fraction = 0;
  if (at < text.size() && text[at] == '.') {
    double scale = 0.1;
    const std::size_t start = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      fraction += (text[at] - '0') * scale;
      scale /= 10;
      ++at;
    }
    if (at == start) return std::nullopt;
  }
  long offset = 0;
  if (expect(text, at, 'Z')) {
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    const long sign = text[at++] == '-' ? -1 : 1;
    auto hours = digits(text, at, 2);
    if (!hours) return std::nullopt;
    // The colon is optional, so both +01:00 and +0100 are read.
    expect(text, at, ':');
    auto minutes = digits(text, at, 2);
    if (!minutes || *hours > 23 || *minutes > 59) return std::nullopt;
    offset = sign * (*hours * 3600L + *minutes * 60L);
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  const std::int64_t days = detail::daysFromCivil(*year, *month, *day);
  // The offset is subtracted to reach UTC: 2026-03-15T13:00:00+01:00 is 20527 days times 86400,
  // plus 46800, minus 3600, giving 1773576000.
  return static_cast<double>(days * 86400 + *hour * 3600 + *minute * 60 + *second - offset) +
         fraction;
}

}  // namespace

std::optional<double> Clock::parse(std::string_view text) {
  auto seconds = parseEpochSeconds(text);
  // Epoch seconds are tried first; an ISO text always fails their grammar at its first '-', so the
  // order matters only for plain numbers such as "2026", which count as seconds.
  if (!seconds) seconds = parseISO8601(text);
  // Both forms must fall in years 1 to 9999; a value outside gives nothing, not a clamped time.
  if (!seconds || !inClockRange(*seconds)) return std::nullopt;
  return seconds;
}

std::optional<std::string> Clock::environmentProblem() {
  const char* fixed = std::getenv("PLATFORM_NOW");
  if (!fixed || !*fixed || parse(fixed)) return std::nullopt;
  return std::string("PLATFORM_NOW: '") + fixed +
         "' is not a time: give seconds since 1970 (e.g. 1773576000) or ISO 8601 with a zone "
         "(e.g. 2026-03-15T12:00:00Z or 2026-03-15T13:00:00+01:00), years 1 to 9999";
}

double Clock::now() {
  {
    std::lock_guard lock(gMutex);
    // A time from setNow() wins over PLATFORM_NOW and the system clock.
    if (gNowOverride) return *gNowOverride;
  }
  // The variable is read and parsed again on every call, so a change to it shows at the next call.
  if (const char* fixed = std::getenv("PLATFORM_NOW"); fixed && *fixed) {
    if (auto parsed = parse(fixed)) return *parsed;
    // Programs refuse such a value at start (environmentProblem()); a library caller gets the
    // system clock and one line in the log saying why.
    static std::once_flag reported;
    // call_once prints the warning once per process, however many calls and threads meet the bad
    // value.
    std::call_once(reported, [] {
      std::fprintf(stderr, "%s; using the system clock\n", environmentProblem()->c_str());
    });
  }
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void Clock::setNow(std::optional<double> secondsSince1970) {
  std::lock_guard lock(gMutex);
  // Passing nothing removes the override, returning to PLATFORM_NOW or the system clock.
  gNowOverride = secondsSince1970;
}

}  // namespace platform
