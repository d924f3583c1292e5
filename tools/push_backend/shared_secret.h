// The settings the loopback push backend and the demo host app share, so the two work together
// without being told anything.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pushtools {

// The identifiers the backend expects and the host app sends unless told otherwise.
inline constexpr const char* kDefaultProductionId = "demo-production";
inline constexpr const char* kDefaultKeyId = "demo-key";

// Where the shared signing secret is kept: $PLATFORM_HOME/PushBackend/secret.
std::filesystem::path sharedSecretPath();

// The signing secret both sides use: $ORVANTA_PUSH_SECRET when set, else the one kept at
// sharedSecretPath(), made on first use (32 random hex digits, readable by its owner only; two
// processes making it at once end with one secret). `source` says where it came from (never the
// secret itself). Nothing, with the reason in `*error` when `error` is given, when the file
// cannot be made or is not a small regular file of hex digits. Safe from any thread.
std::optional<std::string> sharedSecret(std::string& source, std::string* error = nullptr);

}  // namespace pushtools
