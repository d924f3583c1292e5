/*
 * Answers the contacts country code through one process-wide settings object. countryCode() first
 * takes a text value from the current device profile. Failing that, it uses the region part of the
 * current locale identifier, lower-cased. regionOf() does that parsing by stepping from one "_" or
 * "-" separator to the next.
 */
#include "platform/contacts/cn_contacts_user_defaults.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/foundation/environment.h"
#include "platform/foundation/locale.h"
#include "platform/foundation/text.h"

namespace platform {

namespace {

// The region of a locale identifier such as "en_US", "zh_Hans_CN" or "es_419": the first part
// after the language that is two letters or three digits.
std::string_view regionOf(std::string_view identifier) {
  // Drops any "@" keyword suffix: "de_DE@currency=EUR" becomes "de_DE". With no "@", find() gives
  // npos and the whole identifier is kept.
  identifier = identifier.substr(0, identifier.find('@'));
  std::size_t start = identifier.find_first_of("_-");
  while (start != std::string_view::npos) {
    const std::size_t end = identifier.find_first_of("_-", start + 1);
    // When `end` is npos, the length is huge and substr() stops at the end of the string. For
    // "zh_Hans_CN", "Hans" has four letters and is skipped, then "CN" is returned.
    const std::string_view part = identifier.substr(start + 1, end - start - 1);
    const bool letters = part.size() == 2 && std::all_of(part.begin(), part.end(), [](char c) {
                           return std::isalpha(static_cast<unsigned char>(c));
                         });
    const bool digits = part.size() == 3 && std::all_of(part.begin(), part.end(), [](char c) {
                          return std::isdigit(static_cast<unsigned char>(c));
                        });
    // Two letters ("US") or three digits ("419" in "es_419") count as a region; any other part is
    // skipped.
    if (letters || digits) return part;
    start = end;
  }
  // No part qualified, as in "en" or "zh_Hans", so countryCode() falls back to "".
  return {};
}

}  // namespace

CNContactsUserDefaults& CNContactsUserDefaults::sharedDefaults() {
  // Created once on first call (static initialization is thread-safe) and never deleted, so it is
  // not destroyed at exit.
  static auto* defaults = new CNContactsUserDefaults;
  return *defaults;
}

std::string CNContactsUserDefaults::countryCode() const {
  const DeviceProfile profile = DeviceProfile::current();
  // Only a text value counts and is returned exactly as stored. A present value of another type
  // falls through to the locale.
  if (const Value* code = profile.raw.find("contactsCountryCode"); code && code->asString()) {
    return *code->asString();
  }
  // "de_DE" yields "DE", which becomes "de".
  return asciiLowercased(regionOf(Locale::current().identifier()));
}

}  // namespace platform
