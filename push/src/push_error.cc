/*
 * Maps raw error codes to Authorization cases and builds platform errors in the kit's error
 * domain.
 */
#include "OrvantaPushKit/push_error.h"

#include "OrvantaPushKit/push_settings.h"

namespace pushkit {

std::optional<PushError::Authorization> PushError::authorization(std::int64_t rawValue) {
  // Only 1001 to 1003 map to a case, and any other code gives nullopt.
  if (rawValue < 1001 || rawValue > 1003) return std::nullopt;
  return static_cast<Authorization>(rawValue);
}

std::string PushError::errorDomain() { return settings::kErrorDomain; }

platform::Error PushError::error(Authorization error) {
  return platform::Error{errorDomain(), errorCode(error), {}};
}

}  // namespace pushkit
