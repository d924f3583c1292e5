/*
 * Exercises the base kit's category loggers and prints what its utility classes report about the
 * app, device, screen and UI. runLoggingDemo sets the base configuration before asking for any
 * named logger, so every logger it gets starts at the debug level. It then logs at several levels,
 * logs one oversized line, and hands one category to a bridge that prints instead of writing to
 * the system log. printFacts only reads the utility classes and prints one line per area, showing
 * absent optional values as "(none)".
 */
#include "base_kit_logging.h"

#include <OrvantaZodaRid/app_utils.h>
#include <OrvantaZodaRid/device_utils.h>
#include <OrvantaZodaRid/logger_manager.h>
#include <OrvantaZodaRid/screen_utils.h>
#include <OrvantaZodaRid/ui_wrappers.h>

#include <cstdio>
#include <string>

namespace basekitdemo {

namespace {

// Used for facts the kit may not have, such as a version or an identifier. An empty optional
// prints as "(none)", while an empty string prints as nothing.
std::string orNone(const std::optional<std::string>& text) { return text ? *text : "(none)"; }

// The unknown case breaks out so that it shares the fallback return with any value the switch does
// not list. Every path therefore returns a name.
const char* orientationName(platform::UIInterfaceOrientation orientation) {
  switch (orientation) {
    case platform::UIInterfaceOrientation::portrait:
      return "portrait";
    case platform::UIInterfaceOrientation::portraitUpsideDown:
      return "portraitUpsideDown";
    case platform::UIInterfaceOrientation::landscapeLeft:
      return "landscapeLeft";
    case platform::UIInterfaceOrientation::landscapeRight:
      return "landscapeRight";
    case platform::UIInterfaceOrientation::unknown:
      break;
  }
  return "unknown";
}

}  // namespace

void runLoggingDemo() {
  using zodarid::LogConfig;
  using zodarid::LoggerManager;
  using zodarid::LogLevel;
  // Once, at start: the loggers made afterwards write debug and above.
  LoggerManager::setupBaseConfig([](LogConfig& base) { base.logLevel = LogLevel::debug; });
  const auto network = LoggerManager::logger("Network");
  const auto game = LoggerManager::logger("Game");

  // Counts calls of the verbose producer below. It stays 0 when the logger drops a below-level
  // message without building it, and the printf reports exactly that.
  int built = 0;
  // The message is passed as a producer lambda rather than a string, so its text is built only if
  // the logger calls it.
  network->verbose([&] {
    ++built;
    return std::string("never built: below the level");
  });
  network->debug("request queue ready");
  // A producer and a plain string are accepted alike. Info is at or above the debug level, so this
  // producer is called.
  network->info([] { return std::string("GET /puzzles/daily -> 200 in 41 ms"); });
  network->warn("slow response: 2300 ms");
  game->info("daily puzzle 2026-03-15 loaded (difficulty 4)");
  // Network logs at debug, info and warn, and Game at info and error: the five lines the printf
  // counts.
  game->error("save failed: disk full");
  std::printf("logged 5 lines through Network and Game; the verbose one was dropped unbuilt (%s)\n",
              built == 0 ? "producer not called" : "producer CALLED");

  // A line over the 1000-byte limit: written as numbered chunks, words kept whole.
  std::string board;
  // Appends rows of about 50 bytes each and stops on the first row that brings the size to 2500 or
  // more. That is more than twice the 1000-byte chunk limit.
  for (int row = 1; board.size() < 2500; ++row) {
    board += "row " + std::to_string(row) + ": 5 3 . . 7 . . . . | 6 . . 1 9 5 . . . ; ";
  }
  game->info(board);
  std::printf("logged one line of %zu bytes through Game (chunked in the system log)\n",
              board.size());

  // A category taken over by a bridge: its lines never reach the system log.
  const auto analytics = LoggerManager::logger("Analytics");
  // The bridge receives the level, the message as an unbuilt producer, and the call site's file,
  // function and line. It builds the text itself by calling message().
  analytics->setBridge([](LogLevel level, zodarid::MessageProducer message, std::string_view file,
                          std::string_view function, unsigned line) {
    // Prints only the file's last path component. rfind gives npos when there is no '/', and npos
    // + 1 wraps to 0, so a bare name is kept whole.
    std::printf("bridge received %s %s:%u (%s): %s\n",
                std::string(zodarid::description(level)).c_str(),
                std::string(file.substr(file.rfind('/') + 1)).c_str(), line,
                std::string(function).c_str(), message().c_str());
  });
  analytics->info("event puzzle_completed {\"time\": 312}");
  analytics->debug("event streak_extended {\"days\": 12}");
}

void printFacts() {
  using zodarid::AppUtils;
  using zodarid::DeviceUtils;
  using zodarid::ScreenUtils;
  // Bundle identifier and version are optionals, so each may print as "(none)".
  std::printf("app:    bundle identifier %s, version %s\n",
              orNone(AppUtils::bundleIdentifier()).c_str(), orNone(AppUtils::version()).c_str());
  // ram() is cast so its value matches %llu, whatever unsigned integer type it returns.
  std::printf("device: model %s, pad %s, %llu MiB, country %s, time zone %s\n",
              DeviceUtils::deviceModel().c_str(), DeviceUtils::isPad() ? "yes" : "no",
              static_cast<unsigned long long>(DeviceUtils::ram()),
              DeviceUtils::countryCode().c_str(), DeviceUtils::timeZoneIdentifier().c_str());
  std::printf("        idfv %s, idfa %s\n", orNone(DeviceUtils::idfv()).c_str(),
              orNone(DeviceUtils::idfa()).c_str());
  std::printf("screen: %g x %g points, scale %g, native scale %g, %s\n", ScreenUtils::width(),
              ScreenUtils::height(), ScreenUtils::scale(), ScreenUtils::nativeScale(),
              orientationName(ScreenUtils::interfaceOrientation()));
  // An optional bool. Empty means nothing is declared, which is printed differently from a
  // declared "no".
  const auto multipleScenes = zodarid::ovx_t<platform::UIWindow>::isMultipleScenesSupported();
  std::printf("ui:     multiple scenes %s, key window %s, top view controller %s\n",
              multipleScenes ? (*multipleScenes ? "yes" : "no") : "(not declared)",
              zodarid::ovx_t<platform::UIWindow>::keyWindow() ? "yes" : "none",
              zodarid::ovx_t<platform::UIViewController>::topViewController() ? "yes" : "none");
  // Hashes a fixed, well-known input, so the printed digest can be compared with any MD5 tool.
  std::printf("md5(\"abc\") = %s\n", zodarid::ovx(std::string("abc")).md5().c_str());
}

}  // namespace basekitdemo
