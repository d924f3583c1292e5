// What host-app-push tells the user about a local notification definition the kit would read
// differently from what it says.
#pragma once

#include <string>
#include <vector>

#include "platform/foundation/value.h"

namespace hostapp {

// One line per field of the definition `json` (the JSON reader's dictionary) that the kit's
// factory cannot read as given, or reads as something else than it looks: the field, what is
// wrong with it, and what the kit uses instead ("alarmTime: \"tomorrow\" is not a whole number
// of milliseconds since 1970; used 0 (1970-01-01T00:00:00Z)"). Images are looked up in the
// main bundle as the kit does. Empty for a sound definition.
std::vector<std::string> definitionWarnings(const platform::Dictionary& json);

}  // namespace hostapp
