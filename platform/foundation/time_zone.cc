/*
 * Resolves time zones through ICU and keeps only their identifiers. current() tries, in order, an
 * override held in gOverride under gMutex, the device profile, $TZ and ICU's default zone. It
 * takes the first of these that ICU knows.
 */
#include "platform/foundation/time_zone.h"

#include <unicode/timezone.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/foundation/calendar_impl.h"
#include "platform/foundation/environment.h"

namespace platform {

namespace {

std::mutex gMutex;
std::optional<std::string> gOverride;

// ICU answers an identifier it does not know with its unknown zone instead of failing; that zone
// becomes nothing here.
std::optional<std::string> knownIdentifier(const icu::TimeZone& zone) {
  if (zone == icu::TimeZone::getUnknown()) return std::nullopt;
  icu::UnicodeString id;
  zone.getID(id);
  std::string text;
  id.toUTF8String(text);
  return text;
}

}  // namespace

std::optional<TimeZone> TimeZone::named(std::string_view identifier) {
  if (identifier.empty()) return std::nullopt;
  const auto zone =
      madeByICU(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
                    icu::StringPiece(identifier.data(), static_cast<int32_t>(identifier.size())))),
                "ICU could not allocate a time zone");
  auto id = knownIdentifier(*zone);
  if (!id) return std::nullopt;
  return TimeZone(std::move(*id));
}

TimeZone TimeZone::gmt() { return TimeZone("GMT"); }

TimeZone TimeZone::current() {
  {
    // The lock covers only the override; the profile, environment and ICU steps run outside it.
    std::lock_guard lock(gMutex);
    if (gOverride) {
      if (auto zone = named(*gOverride)) return *zone;
    }
  }
  if (const auto& fromProfile = DeviceProfile::current().timeZone) {
    if (auto zone = named(*fromProfile)) return *zone;
  }
  if (const char* tz = std::getenv("TZ"); tz && *tz) {
    std::string_view text(tz);
    // Example: ":Europe/Berlin" is read as "Europe/Berlin".
    if (text.front() == ':') text.remove_prefix(1);
    if (auto zone = named(text)) return *zone;
  }
  // ICU's default zone: the host's, detected once by ICU under its own lock. Detecting it here as
  // well would run ICU's detection, which fills static buffers, beside ICU's own.
  const auto host =
      madeByICU(icu::TimeZone::createDefault(), "ICU could not allocate the host's time zone");
  if (auto id = knownIdentifier(*host)) return TimeZone(std::move(*id));
  // Reached only when ICU does not know even the host's zone.
  return gmt();
}

void TimeZone::setCurrent(std::optional<std::string> identifier) {
  std::lock_guard lock(gMutex);
  gOverride = std::move(identifier);
}

}  // namespace platform
