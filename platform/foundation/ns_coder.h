// Archives that objects are made from (interface files).
#pragma once

#include <string>

#include "platform/foundation/value.h"

namespace platform {

// The keyed values of one archived object, as the platform hands them to a class's archive
// constructor. A plain value; use it on one thread at a time.
class NSCoder {
 public:
  explicit NSCoder(Dictionary values = {}) : values_(std::move(values)) {}

  // Whether the archive holds a value for `key`.
  bool containsValue(const std::string& key) const { return values_.find(key) != nullptr; }
  // The value for `key`, or nullptr (owned by the coder).
  const Value* decodeObject(const std::string& key) const { return values_.find(key); }

 private:
  Dictionary values_;
};

}  // namespace platform
