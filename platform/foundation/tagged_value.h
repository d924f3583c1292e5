// A JSON form of values that keeps every kind apart, for the simulator's stores.
#pragma once

#include <optional>

#include "platform/foundation/value.h"

namespace platform {

// Each value becomes a two-element JSON array of a one-letter tag and the payload, e.g.
// ["f",1.5], ["t",1700000000] or ["d",[["key",["s","text"]]]], so booleans, signed and unsigned
// integers, doubles, bytes and dates survive a round trip through JSON text. Stateless; safe
// from any thread.

// The tagged form of `value`; nothing when it holds an opaque object.
std::optional<Value> encodeTagged(const Value& value);
// The value a tagged form stands for; nothing when `encoded` is not a well-formed tagged form.
std::optional<Value> decodeTagged(const Value& encoded);

}  // namespace platform
