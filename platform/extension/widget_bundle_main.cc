#include "platform/extension/widget_bundle_main.h"

#include "platform/foundation/environment.h"

#include <charconv>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/calendar.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/json.h"
#include "platform/foundation/url.h"
#include "platform/widgetkit/widget_host.h"

namespace platform {

namespace {

constexpr double kLargestSide = 2000;  // points
constexpr double kLargestScale = 4;

struct Command {
  std::string name;
  std::string kind;
  std::optional<std::string> out;
  ui::Size size = WidgetHost::mediumSize;
  double scale = 3;
};

void printUsage(const std::string& program) {
  std::cout
      << "usage: " << program << " COMMAND [KIND] [options]\n"
      << "\n"
      << "Runs the widget bundle as the home screen's widget host does.\n"
      << "\n"
      << "commands:\n"
      << "  list              the widgets in gallery order: kind, name, description, families\n"
      << "  timeline KIND     the provider's timeline: its entries and reload date (JSON)\n"
      << "  placeholder KIND  the provider's placeholder entry (JSON)\n"
      << "  snapshot KIND     the entry the widget gallery shows (JSON)\n"
      << "  render KIND --out FILE.png [--size WxH] [--scale N]\n"
      << "                    draws the timeline's entry as the home screen shows it\n"
      << "  url KIND          the URL a tap on the widget opens\n"
      << "\n"
      << "options of render:\n"
      << "  --out FILE.png    where to write the image\n"
      << "  --size WxH        widget size in points (default 364x170, the medium family)\n"
      << "  --scale N         pixels per point, above 0 and at most 4 (default 3)\n"
      << "  -h, --help        show this help\n"
      << "\n"
      << "Environment: PLATFORM_HOME (device profile, app-group container), PLATFORM_NOW,\n"
      << "TZ and LANG (clock, time zone, locale), PLATFORM_BUNDLE (strings and images).\n"
      << "Exit status: 0 done, 1 nothing to show, 2 bad input.\n";
}

std::optional<double> parseNumber(std::string_view text) {
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::optional<ui::Size> parseSize(std::string_view text) {
  const auto x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  auto width = parseNumber(text.substr(0, x));
  auto height = parseNumber(text.substr(x + 1));
  if (!width || !height || *width <= 0 || *height <= 0 || *width > kLargestSide ||
      *height > kLargestSide)
    return std::nullopt;
  return ui::Size{*width, *height};
}

// Parses the command line; on a problem sets `problem` (empty after --help) and gives nothing.
std::optional<Command> parseCommand(int argc, char** argv, std::string& problem, bool& helped) {
  Command command;
  bool haveSize = false, haveScale = false;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      helped = true;
      return std::nullopt;
    }
    if (arg.rfind("--", 0) != 0 || arg == "--") {
      if (arg.size() > 1 && arg[0] == '-') {
        problem = "unknown option '" + arg + "'";
        return std::nullopt;
      }
      positional.push_back(arg);
      continue;
    }
    std::string name = arg, value;
    bool inlineValue = false;
    if (auto equals = arg.find('='); equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      inlineValue = true;
    }
    if (name != "--out" && name != "--size" && name != "--scale") {
      problem = "unknown option '" + name + "'";
      return std::nullopt;
    }
    if (!inlineValue) {
      if (i + 1 >= argc) {
        problem = name + " needs a value";
        return std::nullopt;
      }
      value = argv[++i];
    }
    if (name == "--out") {
      if (value.empty()) {
        problem = "--out needs a file name";
        return std::nullopt;
      }
      command.out = value;
    } else if (name == "--size") {
      auto size = parseSize(value);
      if (!size) {
        problem = "--size takes WxH in points, each above 0 and at most 2000, not '" + value + "'";
        return std::nullopt;
      }
      command.size = *size;
      haveSize = true;
    } else {
      auto scale = parseNumber(value);
      if (!scale || *scale <= 0 || *scale > kLargestScale) {
        problem = "--scale takes a number above 0 and at most 4, not '" + value + "'";
        return std::nullopt;
      }
      command.scale = *scale;
      haveScale = true;
    }
  }
  if (positional.empty()) {
    problem = "a command is needed: list, timeline, placeholder, snapshot, render or url";
    return std::nullopt;
  }
  command.name = positional[0];
  const bool takesKind = command.name == "timeline" || command.name == "placeholder" ||
                         command.name == "snapshot" || command.name == "render" ||
                         command.name == "url";
  if (command.name != "list" && !takesKind) {
    problem = "unknown command '" + command.name + "'";
    return std::nullopt;
  }
  const std::size_t wanted = takesKind ? 2 : 1;
  if (positional.size() < wanted) {
    problem = command.name + " needs a widget kind";
    return std::nullopt;
  }
  if (positional.size() > wanted) {
    problem = "unexpected argument '" + positional[wanted] + "'";
    return std::nullopt;
  }
  if (takesKind) command.kind = positional[1];
  if (command.name == "render") {
    if (!command.out) {
      problem = "render needs --out FILE.png";
      return std::nullopt;
    }
  } else if (command.out || haveSize || haveScale) {
    problem = "--out, --size and --scale are options of render only";
    return std::nullopt;
  }
  return command;
}

// Values for printing: dates become ISO 8601 text in the current time zone.
class Printer {
 public:
  Printer() {
    formatter_.setDateFormat("yyyy-MM-dd'T'HH:mm:ssXXXXX");
    formatter_.setLocale(Locale("en_US_POSIX"));
    formatter_.setCalendar(Calendar(Calendar::Identifier::gregorian));
  }

  Value printable(const Value& value) const {
    return JSONSerialization::printable(value, [this](const Date& d) { return Value(date(d)); });
  }

  void print(const Value& value) const {
    std::cout << JSONSerialization::data(printable(value), JSONSerialization::prettyPrinted)
                     .value_or("null")
              << "\n";
  }

  std::string date(Date date) const { return formatter_.string(date); }

 private:
  DateFormatter formatter_;
};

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
  if (timeline.policy.kind == TimelineReloadPolicy::Kind::after)
    out.set("reloadDate", timeline.policy.date);
  return out;
}

}  // namespace

int runWidgetBundle(const std::vector<WidgetConfiguration>& widgets, int argc, char** argv) {
  const std::string program = argc > 0 ? lastPathComponent(argv[0]) : "widgets";
  std::string problem;
  bool helped = false;
  auto command = parseCommand(argc, argv, problem, helped);
  if (helped) {
    printUsage(program);
    return 0;
  }
  if (!command) {
    std::cerr << program << ": " << problem << " (see --help)\n";
    return 2;
  }
  if (auto clock = Clock::environmentProblem()) {
    std::cerr << program << ": " << *clock << "\n";
    return 2;
  }

  const Printer printer;
  if (command->name == "list") {
    printer.print(listValue(widgets));
    return 0;
  }

  const WidgetConfiguration* widget = nullptr;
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

  auto timeline = widget->timeline(context);
  if (command->name == "timeline") {
    if (!timeline) {
      std::cerr << program << ": " << command->kind << " gave no timeline\n";
      return 1;
    }
    printer.print(timelineValue(command->kind, *timeline));
    return 0;
  }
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
  if (!image->writePNG(*command->out)) {
    std::cerr << program << ": cannot write '" << *command->out << "'\n";
    return 1;
  }
  std::cout << "wrote " << *command->out << " (" << image->width() << "x" << image->height()
            << " pixels, entry of " << printer.date(timeline->entries.front().date) << ")\n";
  return 0;
}

}  // namespace platform
