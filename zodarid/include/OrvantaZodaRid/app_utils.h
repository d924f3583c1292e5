// Facts about the host app, from its main bundle.
#pragma once

#include <optional>
#include <string>

namespace zodarid {

// The app's identity. Static only; each read asks the main bundle again. Safe from any thread.
class AppUtils {
 public:
  AppUtils() = delete;

  // The information dictionary's "CFBundleIdentifier" when it is text; nothing when the entry is
  // missing or of another type.
  static std::optional<std::string> bundleIdentifier();
  // The same for "CFBundleShortVersionString".
  static std::optional<std::string> version();
};

}  // namespace zodarid
