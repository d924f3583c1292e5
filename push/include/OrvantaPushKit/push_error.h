// The kit's errors: the permission failures with codes 1001 to 1003.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/error.h"

namespace pushkit {

// Namespace of the kit's error types. Plain values; safe to share between threads.
struct PushError {
  PushError() = delete;

  // Why a permission request failed.
  enum class Authorization : std::int64_t {
    requestFailed = 1001,        // the system authorization request reported an error
    settingsUnavailable = 1002,  // no settings URL, or the application cannot open it
    openSettingsFailed = 1003,   // opening the settings URL failed
  };

  // The case with raw value `rawValue` (1001...1003), else nothing.
  static std::optional<Authorization> authorization(std::int64_t rawValue);
  // The code: the raw value.
  static std::int64_t errorCode(Authorization error) { return static_cast<std::int64_t>(error); }
  // The kit's error domain (a build setting).
  static std::string errorDomain();
  // The platform error object: the domain, the code and no user information, so its localized
  // description is the platform's generic failure text.
  static platform::Error error(Authorization error);
};

}  // namespace pushkit
