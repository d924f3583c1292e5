/*
 * Resolves the current locale through a fixed order of sources, checking a mutex-guarded process
 * override first; the device profile and $LANG are read again on each call.
 */
#include "platform/foundation/locale.h"

#include <cstdlib>
#include <mutex>
#include <string_view>

#include "platform/foundation/environment.h"

namespace platform {

namespace {

std::mutex gMutex;
std::optional<std::string> gOverride;

// "de_DE.UTF-8@euro" -> "de_DE"; "C" and "POSIX" name no user locale.
std::optional<std::string> fromLANG() {
  const char* lang = std::getenv("LANG");
  if (!lang || !*lang) return std::nullopt;
  std::string_view text(lang);
  // Cuts at the first '.' or '@': "de_DE.UTF-8@euro" keeps "de_DE"; with neither, npos keeps the
  // whole text.
  text = text.substr(0, text.find_first_of(".@"));
  if (text.empty() || text == "C" || text == "POSIX") return std::nullopt;
  return std::string(text);
}

}  // namespace

Locale Locale::current() {
  {
    std::lock_guard lock(gMutex);
    // An empty override counts as unset and falls through; the lock is released before the slower
    // sources are read.
    if (gOverride && !gOverride->empty()) return Locale(*gOverride);
  }
  if (auto fromProfile = DeviceProfile::current().locale; fromProfile && !fromProfile->empty()) {
    return Locale(std::move(*fromProfile));
  }
  if (auto lang = fromLANG()) return Locale(std::move(*lang));
  return Locale("en_US");
}

void Locale::setCurrent(std::optional<std::string> identifier) {
  std::lock_guard lock(gMutex);
  gOverride = std::move(identifier);
}

}  // namespace platform
