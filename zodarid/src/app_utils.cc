/*
 * Reads the bundle identifier and the short version from the main bundle's information, giving
 * nothing when an entry is missing or is not text.
 */
#include "OrvantaZodaRid/app_utils.h"

#include "platform/foundation/bundle.h"

namespace zodarid {

namespace {

std::optional<std::string> infoText(const char* key) {
  const platform::Value* value = platform::Bundle::main().object(key);
  const std::string* text = value ? value->asString() : nullptr;
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

}  // namespace

std::optional<std::string> AppUtils::bundleIdentifier() { return infoText("CFBundleIdentifier"); }

std::optional<std::string> AppUtils::version() { return infoText("CFBundleShortVersionString"); }

}  // namespace zodarid
