#include "widget_helper.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "GridWidgets/widget_settings.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/json.h"
#include "platform/foundation/text.h"
#include "platform/oslog/os_log.h"
#include "platform/uikit/trait_collection.h"

namespace widgets {

namespace {

// Unicode White_Space: what "white space and line breaks" means for colour texts.
bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Code points of UTF-8 text; a malformed byte becomes U+FFFD on its own.
std::vector<char32_t> codePoints(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    int length = byte < 0x80           ? 1
                 : (byte >> 5) == 0x6  ? 2
                 : (byte >> 4) == 0xE  ? 3
                 : (byte >> 3) == 0x1E ? 4
                                       : 0;
    char32_t c = length == 1   ? byte
                 : length == 2 ? (byte & 0x1F)
                 : length == 3 ? (byte & 0x0F)
                               : (byte & 0x07);
    bool valid = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
    for (int k = 1; valid && k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    if (!valid) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(c);
    i += static_cast<std::size_t>(length);
  }
  return out;
}

int hexDigit(char32_t c) { return c < 0x80 ? platform::hexDigitValue(static_cast<char>(c)) : -1; }

// The platform's hex scanner on one pair of characters: leading blanks skipped, an optional
// "0X" prefix, then the hex digits at the start; `start` when there are none.
unsigned scanHexPair(const char32_t* pair, unsigned start) {
  std::size_t i = 0;
  while (i < 2 && isWhiteSpace(pair[i])) ++i;
  if (i == 0 && pair[0] == '0' && pair[1] == 'X') return 0;  // "0" read, nothing after "0X"
  unsigned value = 0;
  bool any = false;
  for (; i < 2 && hexDigit(pair[i]) >= 0; ++i) {
    value = value * 16 + static_cast<unsigned>(hexDigit(pair[i]));
    any = true;
  }
  return any ? value : start;
}

// The numbers of JSON `text` (outside its strings) that no double holds, as [start, end) ranges.
std::vector<std::pair<std::size_t, std::size_t>> numbersOutOfRange(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
      ++i;
      continue;
    }
    if (c != '-' && (c < '0' || c > '9')) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) ||
                               std::strchr("+-.eE", text[i]) != nullptr)) {
      ++i;
    }
    const std::string number(text.substr(start, i - start));
    errno = 0;
    const double value = std::strtod(number.c_str(), nullptr);
    if (errno == ERANGE && std::isinf(value)) out.emplace_back(start, i);
  }
  return out;
}

// Why JSON `text` that the reader refused cannot be read: a number too large for any double
// (when the text reads once such numbers are set aside), else that it is no valid JSON.
std::string jsonProblem(std::string_view text) {
  const auto huge = numbersOutOfRange(text);
  if (!huge.empty()) {
    std::string replaced;
    std::size_t at = 0;
    for (const auto& [start, end] : huge) {
      replaced.append(text.substr(at, start - at));
      replaced += '0';
      at = end;
    }
    replaced.append(text.substr(at));
    if (platform::JSONSerialization::jsonObject(replaced)) {
      const auto [start, end] = huge.front();
      const std::string_view number = text.substr(start, end - start);
      const std::string shown = number.size() <= 24
                                    ? std::string(number)
                                    : std::string(number.substr(0, 12)) + "..." +
                                          std::string(number.substr(number.size() - 4));
      std::size_t digits = 0;
      for (char c : number) digits += std::isdigit(static_cast<unsigned char>(c)) ? 1 : 0;
      return "is valid JSON but holds the number " + shown + " (" + std::to_string(digits) +
             " digits), too large to be read as a number";
    }
  }
  return "is not valid JSON";
}

bool isDark(const platform::Value* value, std::initializer_list<std::string_view> darkNames) {
  for (auto name : darkNames) {
    if (*value->asString() == name) return true;
  }
  return false;
}

}  // namespace

std::optional<platform::URL> WidgetHelper::groupContainerURL() {
  return platform::FileManager::defaultManager().containerURL(appGroupIdentifier);
}

std::optional<platform::Dictionary> WidgetHelper::readJSONFile(std::string_view fileName) {
  auto container = groupContainerURL();
  if (!container) return std::nullopt;
  auto url = container->appendingPathComponent(std::string(documentFolder) + std::string(fileName));
  auto& files = platform::FileManager::defaultManager();
  if (!files.fileExists(url.path())) return std::nullopt;
  // A file that is there but unusable is logged as an error: the widget falls back to its
  // defaults, and whoever runs it (the widget host) learns why.
  auto unusable = [&](const char* why) {
    platform::OSLog(platform::Bundle::main().bundleIdentifier(), "WidgetHelper")
        .log(platform::OSLogType::error, "%{public}s %{public}s; drawn from defaults",
             {url.path(), why});
    return std::nullopt;
  };
  // Only a regular file of reasonable size: a FIFO must not block the widget, nor a link to an
  // endless device fill its memory.
  auto data = files.contents(url.path(), kMaximumRecordFileBytes);
  if (!data) return unusable("is not a readable regular file of at most 4 MB");
  const std::string_view text(reinterpret_cast<const char*>(data->data()), data->size());
  auto parsed = platform::JSONSerialization::jsonObject(text);
  if (!parsed) return unusable(jsonProblem(text).c_str());
  if (!parsed->asDictionary()) return unusable("is not a JSON object");
  return std::move(*parsed->asDictionary());
}

bool WidgetHelper::resolveDarkMode() {
  if (auto settings = readJSONFile("settings.json"); settings && !settings->empty()) {
    if (const auto* kind = settings->find("newThemeKind"); kind && kind->asString()) {
      return isDark(kind, {"dark", "peace"});
    }
    if (const auto* kind = settings->find("themeKind"); kind && kind->asString()) {
      return isDark(kind, {"black", "purple", "dark"});
    }
  }
  return platform::UITraitCollection::current().userInterfaceStyle ==
         platform::UIUserInterfaceStyle::dark;
}

platform::UIColor WidgetHelper::colorFromHex(std::string_view hex) {
  unsigned red = 0, green = 0, blue = 0, alpha = 255;
  auto chars = codePoints(hex);
  std::size_t first = 0, last = chars.size();
  while (first < last && isWhiteSpace(chars[first])) ++first;
  while (last > first && isWhiteSpace(chars[last - 1])) --last;
  std::vector<char32_t> text(chars.begin() + static_cast<std::ptrdiff_t>(first),
                             chars.begin() + static_cast<std::ptrdiff_t>(last));
  for (auto& c : text) {
    if (c >= 'a' && c <= 'z') c = c - 'a' + 'A';
  }
  const char32_t* p = text.data();
  std::size_t length = text.size();
  if (length > 0 && *p == '#') {
    ++p;
    --length;
  }
  if (length == 8) {
    alpha = scanHexPair(p, alpha);
    p += 2;
    length -= 2;
  }
  if (length == 6) {
    red = scanHexPair(p, red);
    green = scanHexPair(p + 2, green);
    blue = scanHexPair(p + 4, blue);
  }
  return platform::UIColor(red / 255.0, green / 255.0, blue / 255.0, alpha / 255.0);
}

}  // namespace widgets
