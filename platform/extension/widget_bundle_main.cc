/*
 * Hosts a widget bundle as a command-line program. One subcommand (list, timeline, placeholder,
 * snapshot, render or url) is parsed together with a widget kind and, for render, the output file,
 * size and scale. After checking the clock, PLATFORM_BUNDLE and the device profile, it asks the
 * matching WidgetConfiguration for its placeholder, snapshot or timeline. It prints JSON, a URL or
 * a written PNG, with exit status 0, 1 or 2. While it runs, error and fault log entries become
 * warnings on stderr, each distinct message once, through a capture hook that Unhook removes on
 * every return after it is set.
 */
#include "platform/extension/widget_bundle_main.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "platform/cli/command_line.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/iso_date_printer.h"
#include "platform/foundation/json.h"
#include "platform/foundation/text.h"
#include "platform/foundation/url.h"
#include "platform/oslog/os_log.h"
#include "platform/widgetkit/widget_host.h"

namespace platform {

namespace {

// The upper bound parseSize allows for each side.
constexpr double kLargestSide = 2000;  // points
constexpr double kLargestScale = 4;

// `name` is the chosen subcommand; `out`, `size` and `scale` matter only for render.
struct Command {
  std::string name;
  std::string kind;
  std::string out;
  ui::Size size = WidgetHost::mediumSize;
  double scale = 3;
};

// The sizes of the medium family on the phones, in points: the widgets are designed for these.
constexpr ui::Size kMediumSizes[] = {{364, 170}, {338, 158}, {329, 155}};

// The text is split at the first lowercase 'x': "364x170" gives 364 by 170, while "364X170",
// "0x170" and "2001x170" are refused.
std::optional<ui::Size> parseSize(std::string_view text) {
  const auto x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  auto width = cli::number(std::string(text.substr(0, x)));
  auto height = cli::number(std::string(text.substr(x + 1)));
  if (!width || !height || *width <= 0 || *height <= 0 || *width > kLargestSide ||
      *height > kLargestSide)
    return std::nullopt;
  return ui::Size{*width, *height};
}

// An empty returned message marks the text as valid; otherwise the message is shown as the usage
// error.
CLI::Validator SizeText() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        if (parseSize(text)) return {};
        return "'" + text + "' is not a size WxH in points, each above 0 and at most 2000";
      },
      "", "SIZE");
}

// The sides are compared exactly; a parsed "364x170" matches because both values are whole
// numbers.
bool isMediumSize(ui::Size size) {
  for (const auto& medium : kMediumSizes) {
    if (medium.width == size.width && medium.height == size.height) return true;
  }
  return false;
}

// Why `path` cannot take the PNG file, or nothing when it can: a name ending in .png whose folder
// exists and is writable, and no folder or unwritable file in its place.
std::optional<std::string> outputProblem(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path file(path);
  // The extension is compared in lowercase, so "A.PNG" is accepted.
  if (asciiLowercased(file.extension().string()) != ".png")
    return "'" + path + "' is not a .png file name";
  std::error_code error;
  // The error_code overload does not throw; a path whose status cannot be found is treated as not
  // existing and checked through its folder.
  const auto status = fs::status(file, error);
  if (fs::exists(status)) {
    if (!fs::is_regular_file(status)) return "'" + path + "' is not a regular file";
    // An existing file only needs to be writable; its folder is not checked.
    if (::access(file.c_str(), W_OK) != 0) return "'" + path + "' is not writable";
    return std::nullopt;
  }
  // A bare name such as "out.png" is checked against the current folder.
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  if (!fs::is_directory(folder, error)) return "the folder of '" + path + "' does not exist";
  // Creating a file needs both write and search permission on the folder.
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return "the folder of '" + path + "' is not writable";
  return std::nullopt;
}

// Parses the command line into `command`; returns the exit status when the program is done
// (help, version or a usage error, already printed).
std::optional<int> parseCommand(int argc, char** argv, const std::string& program,
                                Command& command) {
  CLI::App app{"Runs the widget bundle as the home screen's widget host does:\n  " + program +
                   " list\n  " + program + " timeline|placeholder|snapshot|url KIND\n  " + program +
                   " render KIND --out FILE.png [--size WxH] [--scale N]",
               program};
  cli::configure(
      app,
      "Environment: PLATFORM_HOME (device profile, app-group container), PLATFORM_NOW, TZ and\n"
      "LANG (clock, time zone, locale), PLATFORM_BUNDLE (the bundle folder: strings, images).\n"
      "A broken Device.json or record file is a warning on stderr; the widget is drawn from\n"
      "defaults.\n"
      "Exit status: 0 done, 1 nothing to show, 2 bad usage or input.");
  // At most one subcommand is accepted; the case of none is reported at 824 with its own message.
  app.require_subcommand(0, 1);
  app.add_subcommand("list", "the widgets in gallery order: kind, name, description, families");
  const std::pair<const char*, const char*> kindCommands[] = {
      {"timeline", "the provider's timeline: its entries and reload date (JSON)"},
      {"placeholder", "the provider's placeholder entry (JSON)"},
      {"snapshot", "the entry the widget gallery shows (JSON)"},
      {"render", "draws the timeline's entry as the home screen shows it (PNG)"},
      {"url", "the URL a tap on the widget opens"}};
  std::string size;
  // All the kind subcommands write into the same command.kind, and only one of them can be parsed.
  for (const auto& [name, help] : kindCommands) {
    CLI::App* sub = app.add_subcommand(name, help);
    sub->add_option("KIND", command.kind, "the widget's kind (see list)")
        ->required()
        ->type_name("");
    // Only render gets --out, --size and --scale.
    if (std::string_view(name) != "render") continue;
    sub->add_option("--out", command.out, "where to write the image, a writable FILE.png")
        ->required()
        ->type_name("FILE.png")
        ->check(cli::NotEmpty());
    // The size is kept as text and converted at 829.
    sub->add_option("--size", size,
                    "widget size in points (default 364x170; the medium family: 364x170, "
                    "338x158, 329x155)")
        ->type_name("WxH")
        ->check(SizeText());
    sub->add_option("--scale", command.scale, "pixels per point, above 0 and at most 4 (default 3)")
        ->type_name("N")
        ->check(cli::NumberIn(0, kLargestScale, ""));
  }
  if (auto status = cli::parse(app, argc, argv)) return status;
  if (app.get_subcommands().empty()) {
    return cli::usageError(
        app, "a command is needed: list, timeline, placeholder, snapshot, render or url");
  }
  command.name = app.get_subcommands().front()->get_name();
  // Dereferencing parseSize is sound here because SizeText has already accepted the same text.
  if (!size.empty()) command.size = *parseSize(size);
  if (command.name == "render") {
    if (auto problem = outputProblem(command.out))
      return cli::usageError(app, "--out: " + *problem);
    // This is only a warning; the render goes on at the given size.
    if (!isMediumSize(command.size)) {
      std::cerr << program << ": warning: " << size
                << " is not a size of the medium family (364x170, 338x158, 329x155); the "
                   "widgets are designed for it"
                << std::endl;
    }
  }
  return std::nullopt;
}

// Values for printing: dates become ISO 8601 text in the current time zone.
class Printer {
 public:
  // Dates are turned into ISO text before the value is pretty-printed; when serialization fails,
  // "null" is printed instead.
  void print(const Value& value) const {
    std::cout << JSONSerialization::data(dates_.printable(value), JSONSerialization::prettyPrinted)
                     .value_or("null")
              << "\n";
  }

  std::string date(Date date) const { return dates_.string(date); }

 private:
  ISODatePrinter dates_;
};

// Any value outside the listed cases gives "unknown".
std::string familyName(WidgetFamily family) {
  switch (family) {
    case WidgetFamily::systemSmall:
      return "systemSmall";
    case WidgetFamily::systemMedium:
      return "systemMedium";
    case WidgetFamily::systemLarge:
      return "systemLarge";
    case WidgetFamily::systemExtraLarge:
      return "systemExtraLarge";
  }
  return "unknown";
}

std::string policyName(TimelineReloadPolicy::Kind kind) {
  switch (kind) {
    case TimelineReloadPolicy::Kind::atEnd:
      return "atEnd";
    case TimelineReloadPolicy::Kind::after:
      return "after";
    case TimelineReloadPolicy::Kind::never:
      return "never";
  }
  return "unknown";
}

// The widgets are listed in the order they were given, which is the gallery order.
Value listValue(const std::vector<WidgetConfiguration>& widgets) {
  Array list;
  for (const auto& widget : widgets) {
    Array families;
    for (WidgetFamily family : widget.families()) families.push_back(familyName(family));
    list.push_back(Dictionary{{"kind", widget.kind()},
                              {"displayName", widget.displayName()},
                              {"description", widget.descriptionText()},
                              {"supportedFamilies", std::move(families)}});
  }
  return list;
}

Value timelineValue(const std::string& kind, const HostedTimeline& timeline) {
  Array entries;
  for (const auto& entry : timeline.entries) entries.push_back(entry.value);
  Dictionary out{{"kind", kind},
                 {"entries", std::move(entries)},
                 {"reloadPolicy", policyName(timeline.policy.kind)}};
  // "reloadDate" is added only for the "after" policy, the only one that carries a date.
  if (timeline.policy.kind == TimelineReloadPolicy::Kind::after)
    out.set("reloadDate", timeline.policy.date);
  return out;
}

}  // namespace

int runWidgetBundle(const std::vector<WidgetConfiguration>& widgets, int argc, char** argv) {
  const std::string program = argc > 0 ? lastPathComponent(argv[0]) : "widgets";
  Command parsed;
  if (auto status = parseCommand(argc, argv, program, parsed)) return *status;
  const Command* command = &parsed;
  if (auto clock = Clock::environmentProblem()) {
    std::cerr << program << ": " << *clock << "\n";
    return 2;
  }
  // PLATFORM_BUNDLE is checked only when it is set and not empty.
  if (const char* bundle = std::getenv("PLATFORM_BUNDLE"); bundle && *bundle) {
    std::error_code error;
    if (!std::filesystem::is_directory(bundle, error)) {
      std::cerr << program << ": PLATFORM_BUNDLE: '" << bundle << "' is no folder\n";
      return 2;
    }
  }
  // A broken device profile is only a warning; the program continues with defaults.
  if (auto problem = DeviceProfile::fileProblem()) {
    std::cerr << program << ": warning: " << *problem << "; the device's defaults are used\n";
  }
  // What the widgets log as errors (a record file that cannot be read) is a warning here: the
  // widget is drawn from defaults. Each distinct message once.
  auto warned = std::make_shared<std::pair<std::mutex, std::set<std::string>>>();
  OSLog::setCaptureHook([program, warned](const OSLogEntry& entry) {
    if (entry.type != OSLogType::error && entry.type != OSLogType::fault) return;
    {
      std::lock_guard lock(warned->first);
      // insert returns false for a message already seen, so a repeated message is skipped.
      if (!warned->second.insert(entry.message).second) return;
    }
    const std::string line = program + ": warning: " + entry.message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  });
  // The destructor removes the hook on every return from here on.
  struct Unhook {
    ~Unhook() { OSLog::setCaptureHook(nullptr); }
  } unhook;

  const Printer printer;
  if (command->name == "list") {
    printer.print(listValue(widgets));
    return 0;
  }

  const WidgetConfiguration* widget = nullptr;
  // There is no break, so when several widgets share a kind the last one is used.
  for (const auto& candidate : widgets) {
    if (candidate.kind() == command->kind) widget = &candidate;
  }
  if (!widget) {
    std::string kinds;
    for (const auto& candidate : widgets) kinds += (kinds.empty() ? "" : ", ") + candidate.kind();
    std::cerr << program << ": no widget of kind '" << command->kind << "' (kinds: " << kinds
              << ")\n";
    return 2;
  }

  // The family is always systemMedium, isPreview is true only for snapshot, and the display size
  // is the --size value or its default.
  const TimelineProviderContext context{.family = WidgetFamily::systemMedium,
                                        .isPreview = command->name == "snapshot",
                                        .displayWidth = command->size.width,
                                        .displayHeight = command->size.height};
  if (command->name == "placeholder") {
    printer.print(widget->placeholder(context).value);
    return 0;
  }
  if (command->name == "snapshot") {
    auto entry = widget->snapshot(context);
    if (!entry) {
      std::cerr << program << ": " << command->kind << " gave no snapshot\n";
      return 1;
    }
    printer.print(entry->value);
    return 0;
  }

  // timeline, url and render all start from the provider's timeline.
  auto timeline = widget->timeline(context);
  if (command->name == "timeline") {
    if (!timeline) {
      std::cerr << program << ": " << command->kind << " gave no timeline\n";
      return 1;
    }
    printer.print(timelineValue(command->kind, *timeline));
    return 0;
  }
  // url and render both need at least one entry, and they use the first.
  if (!timeline || timeline->entries.empty()) {
    std::cerr << program << ": " << command->kind << " gave no timeline entry to show\n";
    return 1;
  }
  const WidgetContent content = timeline->entries.front().content();

  if (command->name == "url") {
    if (!content.url()) {
      std::cerr << program << ": " << command->kind << " opens no URL\n";
      return 1;
    }
    std::cout << content.url()->absoluteString() << "\n";
    return 0;
  }

  // render
  auto image = WidgetHost::render(content, command->size, command->scale);
  if (!image) {
    std::cerr << program << ": cannot draw " << command->kind << " at that size and scale\n";
    return 1;
  }
  if (!image->writePNG(command->out)) {
    std::cerr << program << ": cannot write '" << command->out << "'\n";
    return 1;
  }
  // The pixel size is reported as the image gives it, together with the first entry's date in ISO
  // text.
  std::cout << "wrote " << command->out << " (" << image->width() << "x" << image->height()
            << " pixels, entry of " << printer.date(timeline->entries.front().date) << ")\n";
  return 0;
}

}  // namespace platform
