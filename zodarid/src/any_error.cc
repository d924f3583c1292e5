/*
 * Converts an AnyError to and from a platform Value. A wrapped platform error goes through the
 * platform's error conversion; anything else becomes an Object tagged "AnyError" that carries the
 * model pointer and the description, and only such a tag is accepted back.
 */
#include "OrvantaZodaRid/any_error.h"

namespace zodarid {

namespace {
constexpr const char* kObjectTypeName = "AnyError";
}  // namespace

platform::Value AnyError::value() const {
  if (const auto* error = as<platform::Error>()) return platform::errorValue(*error);
  return platform::Value(platform::Object{model_, kObjectTypeName, description()});
}

std::optional<AnyError> AnyError::fromValue(const platform::Value& value) {
  if (const platform::Error* error = platform::errorFromValue(value)) return AnyError(*error);
  const platform::Object* object = value.asObject();
  if (!object || object->typeName != kObjectTypeName) return std::nullopt;
  return AnyError(std::static_pointer_cast<const Model>(object->pointer));
}

}  // namespace zodarid
