// The country code that device registration reports.
#pragma once

#include <string>

namespace pushkit {

// Stateless; safe from any thread.
struct LocaleUtility {
  // The current locale's region code: "US" when there is none; a code shorter than three
  // characters as it is; a longer one cut to its first two characters.
  static std::string countryCode();
};

}  // namespace pushkit
