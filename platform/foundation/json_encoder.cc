/*
 * Formats the text of an encoding failure and makes an encoder's value a dictionary when it is
 * needed.
 */
#include "platform/foundation/json_encoder.h"

namespace platform {

std::string EncodingError::description() const {
  std::string path;
  for (const auto& component : codingPath) {
    if (!path.empty()) path += ", ";
    path += component;
  }
  return "invalidValue(codingPath: [" + path + "], debugDescription: " + debugDescription + ")";
}

Dictionary& Encoder::keyed() {
  // A value that is not a dictionary is replaced; an existing dictionary keeps its members.
  if (!value_.asDictionary()) value_ = Value(Dictionary{});
  return *value_.asDictionary();
}

}  // namespace platform
