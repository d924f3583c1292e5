/*
 * Resolves each endpoint from the main bundle's info value of the same key, and falls back to the
 * built-in constant.
 */
#include "push_endpoints.h"

#include "platform/foundation/bundle.h"

namespace pushkit::settings {

namespace {

std::string infoText(const char* key, const char* fallback) {
  const platform::Value* value = platform::Bundle::main().object(key);
  // A value that exists but is not text also gives the fallback.
  return value && value->asString() ? *value->asString() : fallback;
}

}  // namespace

std::string backendBaseURL() { return infoText(kBackendURLInfoKey, kBackendBaseURL); }

std::string trackingURL() { return infoText(kTrackingURLInfoKey, kTrackingURL); }

}  // namespace pushkit::settings
