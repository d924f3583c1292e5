#include "local_notification_commands.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "OrvantaPushKit/local_push_model.h"
#include "OrvantaPushKit/ov_push.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/calendar.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/json.h"
#include "platform/usernotifications/notification_center.h"

namespace hostapp {

namespace {

using namespace std::chrono_literals;

constexpr std::uintmax_t kLargestDefinition = 1024 * 1024;  // bytes
constexpr auto kAnswerWait = 10s;

// A command's failure: the message for stderr and the exit status.
struct Failure {
  std::string message;
  int status;
};

// The app's main bundle: $PLATFORM_BUNDLE when set, else the host app's own folder under the
// simulator home (the one the walkthrough uses), made with its Info.json on first use.
void useAppBundle() {
  if (const char* bundle = std::getenv("PLATFORM_BUNDLE"); bundle && *bundle) return;
  const auto folder = platform::platformHome() / "Bundles" / "host-app-push";
  if (!std::filesystem::exists(folder / "Info.json")) {
    std::filesystem::create_directories(folder / "strings");
    platform::Dictionary info{{"CFBundleIdentifier", "com.orvanta.sudoku.demo"},
                              {"CFBundleShortVersionString", "4.12.0"}};
    std::ofstream(folder / "Info.json") << *platform::JSONSerialization::data(
        platform::Value(std::move(info)), platform::JSONSerialization::prettyPrinted);
    std::ofstream(folder / "strings" / "en.json") << "{}";
  }
  platform::Bundle::setMain(folder);
}

// The definition in `file` as the JSON reader's dictionary.
platform::Dictionary readDefinition(const std::string& file) {
  std::error_code error;
  const auto status = std::filesystem::status(file, error);
  if (error || !std::filesystem::exists(status)) throw Failure{file + ": no such file", 2};
  if (!std::filesystem::is_regular_file(status)) throw Failure{file + ": not a regular file", 2};
  const auto size = std::filesystem::file_size(file, error);
  if (error || size > kLargestDefinition) {
    throw Failure{file + ": larger than " + std::to_string(kLargestDefinition) + " bytes", 2};
  }
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in && !in.eof()) throw Failure{file + ": cannot be read", 2};
  platform::Error parseError;
  auto json = platform::JSONSerialization::jsonObject(text.str(), 0, &parseError);
  if (!json) throw Failure{file + ": not valid JSON", 2};
  if (!json->asDictionary()) throw Failure{file + ": a definition is a JSON object", 2};
  return *json->asDictionary();
}

// The pending requests, as the notification centre answers them.
std::vector<platform::UNNotificationRequest> pendingRequests() {
  auto answer = std::make_shared<std::optional<std::vector<platform::UNNotificationRequest>>>();
  auto mutex = std::make_shared<std::mutex>();
  platform::UNUserNotificationCenter::current().getPendingNotificationRequests(
      [answer, mutex](auto requests) {
        std::lock_guard lock(*mutex);
        *answer = std::move(requests);
      });
  const bool answered = platform::RunLoop::runMainUntil(
      [&] {
        std::lock_guard lock(*mutex);
        return answer->has_value();
      },
      kAnswerWait);
  if (!answered) throw Failure{"the notification centre did not answer", 1};
  std::lock_guard lock(*mutex);
  return std::move(**answer);
}

// Runs `start`, then waits for the centre's next removal call; returns the identifiers removed.
std::vector<std::string> awaitRemoval(const std::function<void()>& start) {
  auto removed = std::make_shared<std::optional<std::vector<std::string>>>();
  auto mutex = std::make_shared<std::mutex>();
  auto& center = platform::UNUserNotificationCenter::current();
  center.setPendingRemovalObserver(
      [removed, mutex](const std::vector<std::string>& ids, const std::optional<platform::Error>&) {
        std::lock_guard lock(*mutex);
        if (!*removed) *removed = ids;
      });
  start();
  const bool done = platform::RunLoop::runMainUntil(
      [&] {
        std::lock_guard lock(*mutex);
        return removed->has_value();
      },
      kAnswerWait);
  center.setPendingRemovalObserver(nullptr);
  if (!done) throw Failure{"the removal did not finish", 1};
  std::lock_guard lock(*mutex);
  return **removed;
}

// Values for printing: dates as ISO 8601 text in the current time zone.
class Printer {
 public:
  Printer() {
    formatter_.setDateFormat("yyyy-MM-dd'T'HH:mm:ssXXXXX");
    formatter_.setLocale(platform::Locale("en_US_POSIX"));
    formatter_.setCalendar(platform::Calendar(platform::Calendar::Identifier::gregorian));
  }
  platform::Value date(const std::optional<platform::Date>& date) const {
    return date ? platform::Value(formatter_.string(*date)) : platform::Value();
  }
  platform::Value printable(const platform::Value& value) const {
    return platform::JSONSerialization::printable(
        value, [this](const platform::Date& d) { return platform::Value(formatter_.string(d)); });
  }

 private:
  platform::DateFormatter formatter_;
};

int schedule(const std::string& file) {
  const platform::Dictionary json = readDefinition(file);
  useAppBundle();
  const auto definition = pushkit::LocalPushModel::generatePushEntityFromJson(json);
  pushkit::OVPush::shared().addLocalPush(definition);

  // The definition's requests: its identifier, or for the expanded form the identifier followed
  // by each day number.
  const std::string& stem = definition.id();
  std::vector<std::string> ids{stem};
  if (definition.isRepeat() && definition.disturbType() != 0) {
    ids.clear();
    for (int day = 0; day <= 20; ++day) ids.push_back(stem + std::to_string(day));
  }
  std::vector<std::string> mine;
  for (const auto& request : pendingRequests()) {
    if (std::find(ids.begin(), ids.end(), request.identifier()) != ids.end()) {
      mine.push_back(request.identifier());
    }
  }
  if (definition.contentMap().empty()) {
    std::cout << "nothing scheduled for \"" << stem << "\": the definition has no content "
              << "variants (contentMap)" << std::endl;
  } else if (mine.empty()) {
    std::cout << "nothing pending for \"" << stem << "\": its do-not-disturb rule skipped "
              << "every request" << std::endl;
  } else {
    std::cout << "pending for \"" << stem << "\":";
    for (const auto& id : mine) std::cout << ' ' << id;
    std::cout << std::endl;
  }
  return 0;
}

int pending() {
  useAppBundle();
  const Printer printer;
  auto& push = pushkit::OVPush::shared();
  platform::Array rows;
  for (const auto& request : pendingRequests()) {
    const auto& content = request.content();
    rows.push_back(platform::Value(platform::Dictionary{
        {"identifier", request.identifier()},
        {"nextFireDate", printer.date(push.dateFromNotificationRequest(request))},
        {"repeats", request.trigger() && request.trigger()->repeats()},
        {"title", content.title()},
        {"body", content.body()},
        {"userInfo", printer.printable(platform::Value(content.userInfo()))},
    }));
  }
  std::cout << *platform::JSONSerialization::data(platform::Value(std::move(rows)),
                                                  platform::JSONSerialization::prettyPrinted)
            << std::endl;
  return 0;
}

int remove(const std::string& identifier) {
  useAppBundle();
  bool found = false;
  for (const auto& request : pendingRequests()) found = found || request.identifier() == identifier;
  if (!found) {
    std::cerr << "host-app-push: no pending request \"" << identifier << "\"" << std::endl;
    return 1;
  }
  awaitRemoval([&] { pushkit::OVPush::shared().removeLocalPush(identifier); });
  std::cout << "removed " << identifier << std::endl;
  return 0;
}

int prune() {
  useAppBundle();
  const auto removed = awaitRemoval([] { pushkit::OVPush::shared().removeDisturbPush(); });
  if (removed.empty()) {
    std::cout << "nothing to remove: no pending one-shot request falls in its do-not-disturb "
                 "window"
              << std::endl;
  } else {
    std::cout << "removed";
    for (const auto& id : removed) std::cout << ' ' << id;
    std::cout << std::endl;
  }
  return 0;
}

// Runs a command, turning its failure into a message and an exit status.
int guarded(const std::function<int()>& command) {
  try {
    return command();
  } catch (const Failure& failure) {
    std::cerr << "host-app-push: " << failure.message << std::endl;
    return failure.status;
  }
}

}  // namespace

void addLocalNotificationCommands(CLI::App& app, std::function<int()>& run) {
  auto* scheduleCommand = app.add_subcommand(
      "schedule", "schedule a local notification definition (JSON) through the push kit");
  auto file = std::make_shared<std::string>();
  scheduleCommand->add_option("FILE", *file, "the definition: a JSON object")->required();
  scheduleCommand->callback(
      [&run, file] { run = [file] { return guarded([file] { return schedule(*file); }); }; });

  app.add_subcommand("pending", "print the pending requests as JSON, in the centre's order")
      ->callback([&run] { run = [] { return guarded(pending); }; });

  auto* removeCommand =
      app.add_subcommand("remove", "remove the pending request with exactly this identifier");
  auto identifier = std::make_shared<std::string>();
  removeCommand->add_option("ID", *identifier, "the request's identifier")->required();
  removeCommand->callback([&run, identifier] {
    run = [identifier] { return guarded([identifier] { return remove(*identifier); }); };
  });

  app.add_subcommand("prune",
                     "remove the pending one-shot requests that their do-not-disturb rule now "
                     "forbids, as the kit does at each activation")
      ->callback([&run] { run = [] { return guarded(prune); }; });
}

}  // namespace hostapp
