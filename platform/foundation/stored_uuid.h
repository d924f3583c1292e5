// Identifiers that the simulator keeps across runs.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/foundation/uuid.h"

namespace platform {

// The identifier kept in `file`. The first caller, in any process, makes it: a new random
// identifier written to a temporary file and linked into place only if none is there yet, so
// racing callers all end up with the one that won. Nothing when the file holds no identifier and
// none can be stored. Safe from any thread and any process.
std::optional<UUID> storedUUID(const std::filesystem::path& file);

}  // namespace platform
