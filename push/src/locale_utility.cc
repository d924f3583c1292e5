/*
 * Current region code: "US" when absent, and codes of three or more characters cut to two.
 */
#include "OrvantaPushKit/locale_utility.h"

#include "platform/foundation/current_locale.h"

namespace pushkit {

std::string LocaleUtility::countryCode() {
  auto region = platform::CurrentLocale::regionCode();
  if (!region) return "US";
  if (region->size() < 3) return *region;
  return region->substr(0, 2);
}

}  // namespace pushkit
