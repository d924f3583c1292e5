// What both widgets share: the app-group container, its JSON record files, the dark-mode
// decision and colours from hex text.
#pragma once

#include <optional>
#include <string_view>

#include "platform/foundation/url.h"
#include "platform/foundation/value.h"
#include "platform/uikit/color.h"

namespace widgets {

// The folder of the container that holds every file the widgets read.
inline constexpr std::string_view documentFolder = "Library/Document/";

// Stateless helpers; every call looks the container up and reads its files afresh, so they may
// run on any thread, several at once. They never fail: faults give nothing, false or black.
class WidgetHelper {
 public:
  WidgetHelper() = delete;

  // The root of the app-group container shared with the main app, or nothing when the
  // platform has none for `appGroupIdentifier`.
  static std::optional<platform::URL> groupContainerURL();

  // The top-level JSON object of `fileName` in the container's document folder, owned by the
  // caller. Nothing when the container or file is missing, the file cannot be read, is not a
  // regular file or is over kMaximumRecordFileBytes, the text is not JSON, or its top level is
  // not an object.
  static std::optional<platform::Dictionary> readJSONFile(std::string_view fileName);
  // The largest record file the widgets read; the app's record files are a few kilobytes.
  static constexpr std::size_t kMaximumRecordFileBytes = 4 << 20;

  // Whether the widgets draw dark: "settings.json"'s `newThemeKind` ("dark", "peace") decides
  // when it is text, else its `themeKind` ("black", "purple", "dark") when that is text, else
  // the system's interface style.
  static bool resolveDarkMode();

  // The colour of "#RRGGBB" or "#AARRGGBB" (blanks around it, any letter case, "#" optional).
  // Text of another length gives opaque black; a pair that does not begin with a hex digit
  // leaves its component at 0 (alpha at 255).
  static platform::UIColor colorFromHex(std::string_view hex);
};

}  // namespace widgets
