/*
 * Implements the schedule, pending, remove and prune subcommands over the app's pending local
 * notifications. Registration stores each command's argument in a shared string. When a command is
 * chosen, it sets run to a closure wrapped in guarded, which turns a thrown Failure into a stderr
 * line and its status. Each command first sets the main bundle, then works through the push kit
 * and the notification centre. The centre answers by callback, so pendingRequests and awaitRemoval
 * store the answer under a mutex and turn the main run loop until it comes or kAnswerWait passes.
 */
#include "local_notification_commands.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "OrvantaPushKit/local_push_model.h"
#include "OrvantaPushKit/local_push_schedule.h"
#include "OrvantaPushKit/ov_push.h"
#include "definition_warnings.h"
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

// One MiB. A definition file larger than this is refused before it is read.
constexpr std::uintmax_t kLargestDefinition = 1024 * 1024;  // bytes
// How long pendingRequests and awaitRemoval wait for the centre before failing with status 1.
constexpr auto kAnswerWait = 10s;

// A command's failure: the message for stderr and the exit status.
struct Failure {
  std::string message;
  // 2 for bad input such as an unreadable or invalid definition file, 1 when the centre or its
  // store fails.
  int status;
};

// The app's main bundle: $PLATFORM_BUNDLE when set, else the host app's own folder under the
// simulator home (the one the walkthrough uses), made with its Info.json on first use.
void useAppBundle() {
  if (const char* bundle = std::getenv("PLATFORM_BUNDLE"); bundle && *bundle) return;
  const auto folder = platform::platformHome() / "Bundles" / "host-app-push";
  // Writes a minimal bundle (identifier, version and an empty English strings table) only when
  // Info.json is missing, so an existing bundle is not overwritten.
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
  // With an error_code, status does not throw. Any error is reported as a missing file, with
  // status 2.
  if (error || !std::filesystem::exists(status)) throw Failure{file + ": no such file", 2};
  if (!std::filesystem::is_regular_file(status)) throw Failure{file + ": not a regular file", 2};
  const auto size = std::filesystem::file_size(file, error);
  // A size that cannot be read is reported the same way as one that is too large.
  if (error || size > kLargestDefinition) {
    throw Failure{file + ": larger than " + std::to_string(kLargestDefinition) + " bytes", 2};
  }
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  // Copies the whole file through its buffer. The check below counts only a failure other than
  // reaching the end as unreadable.
  text << in.rdbuf();
  if (!in && !in.eof()) throw Failure{file + ": cannot be read", 2};
  platform::Error parseError;
  // Any JSON value parses, so a top-level array or number gets past this step and is refused by
  // the next check.
  auto json = platform::JSONSerialization::jsonObject(text.str(), 0, &parseError);
  if (!json) throw Failure{file + ": not valid JSON", 2};
  if (!json->asDictionary()) throw Failure{file + ": a definition is a JSON object", 2};
  // Returns a copy of the dictionary, since json goes out of scope here.
  return *json->asDictionary();
}

// The cause a store error gives: what could not be done and the store's reason.
std::string causeOf(const platform::Error& error) {
  // When the store gives a text reason, it follows the localized description after a colon;
  // otherwise the description stands alone.
  const platform::Value* reason = error.userInfo.find(platform::NSDebugDescriptionErrorKey);
  return error.localizedDescription() +
         (reason && reason->asString() ? ": " + *reason->asString() : std::string());
}

// The pending requests, as the notification centre answers them; a store it cannot read fails
// the command.
std::vector<platform::UNNotificationRequest> pendingRequests() {
  using Answer =
      std::pair<std::vector<platform::UNNotificationRequest>, std::optional<platform::Error>>;
  // Shared with the callback, which may run after this function has stopped waiting. Its copies of
  // the shared_ptrs keep the answer and the mutex alive then.
  auto answer = std::make_shared<std::optional<Answer>>();
  auto mutex = std::make_shared<std::mutex>();
  platform::UNUserNotificationCenter::current().getPendingNotificationRequests(
      [answer, mutex](std::vector<platform::UNNotificationRequest> requests,
                      std::optional<platform::Error> error) {
        std::lock_guard lock(*mutex);
        *answer = Answer(std::move(requests), std::move(error));
      });
  const bool answered = platform::RunLoop::runMainUntil(
      [&] {
        std::lock_guard lock(*mutex);
        return answer->has_value();
      },
      kAnswerWait);
  // No answer within kAnswerWait (10 s) fails with status 1.
  if (!answered) throw Failure{"the notification centre did not answer", 1};
  std::lock_guard lock(*mutex);
  // An error from the centre takes precedence over any requests it sent with it.
  if ((*answer)->second) {
    throw Failure{"cannot list the pending requests: " + causeOf(*(*answer)->second), 1};
  }
  return std::move((*answer)->first);
}

// What one removal of pending requests did.
struct Removal {
  std::vector<std::string> removed;
  std::optional<platform::Error> error;
};

// Runs `start`, then waits for the centre's next removal; what it removed, or why it failed.
Removal awaitRemoval(const std::function<void()>& start) {
  auto removal = std::make_shared<std::optional<Removal>>();
  auto mutex = std::make_shared<std::mutex>();
  auto& center = platform::UNUserNotificationCenter::current();
  // Installed before start runs, so a removal that happens at once is not missed. Only the first
  // report is kept; later ones are ignored.
  center.setPendingRemovalObserver([removal, mutex](const std::vector<std::string>& removed,
                                                    const std::optional<platform::Error>& error) {
    std::lock_guard lock(*mutex);
    if (!*removal) *removal = Removal{removed, error};
  });
  start();
  const bool done = platform::RunLoop::runMainUntil(
      [&] {
        std::lock_guard lock(*mutex);
        return removal->has_value();
      },
      kAnswerWait);
  // Cleared on both paths, before the timeout throw, so later removals are not recorded here.
  center.setPendingRemovalObserver(nullptr);
  if (!done) throw Failure{"the removal did not finish", 1};
  std::lock_guard lock(*mutex);
  return **removal;
}

// Values for printing: dates as ISO 8601 text in the current time zone.
class Printer {
 public:
  Printer() {
    // XXXXX writes the offset as +01:00, or Z at zero. The POSIX locale and Gregorian calendar
    // keep digits and years the same whatever the user's settings are.
    formatter_.setDateFormat("yyyy-MM-dd'T'HH:mm:ssXXXXX");
    formatter_.setLocale(platform::Locale("en_US_POSIX"));
    formatter_.setCalendar(platform::Calendar(platform::Calendar::Identifier::gregorian));
  }
  platform::Value date(const std::optional<platform::Date>& date) const {
    return date ? platform::Value(formatter_.string(*date)) : platform::Value();
  }
  // JSON has no date type, so every Date inside the value is replaced by its formatted text.
  platform::Value printable(const platform::Value& value) const {
    return platform::JSONSerialization::printable(
        value, [this](const platform::Date& d) { return platform::Value(formatter_.string(d)); });
  }

 private:
  platform::DateFormatter formatter_;
};

int schedule(const std::string& file) {
  // readDefinition throws Failure before anything is scheduled, and guarded turns that into status
  // 2.
  const platform::Dictionary json = readDefinition(file);
  // Must run before definitionWarnings, which looks images up in the main bundle.
  useAppBundle();
  for (const auto& warning : definitionWarnings(json)) {
    std::cerr << "host-app-push: warning: " << file << ": " << warning << std::endl;
  }
  const auto definition = pushkit::LocalPushModel::generatePushEntityFromJson(json);
  const std::string& stem = definition.id();
  if (definition.contentMap().empty()) {
    std::cout << "nothing scheduled for \"" << stem << "\": the definition has no content "
              << "variants (contentMap)" << std::endl;
    return 0;
  }

  // The requests the kit makes of the definition, and what became of each addition.
  const auto plan = pushkit::localPushSchedule(definition);
  auto& center = platform::UNUserNotificationCenter::current();
  std::vector<std::pair<std::string, platform::Error>> failures;
  // failures is captured by reference, so the observer must be cleared before this function
  // returns, as it is two lines below.
  center.setPendingAdditionObserver(
      [&failures](const std::string& identifier, const std::optional<platform::Error>& error) {
        if (error) failures.emplace_back(identifier, *error);  // on this thread, in the call
      });
  pushkit::OVPush::shared().addLocalPush(definition);
  center.setPendingAdditionObserver(nullptr);
  for (const auto& [identifier, error] : failures) {
    std::cerr << "host-app-push: cannot schedule \"" << identifier << "\": " << causeOf(error)
              << std::endl;
  }
  // Any failed addition gives status 1 before the pending list is read.
  if (!failures.empty()) return 1;

  std::vector<std::string> mine;
  const auto requests = pendingRequests();
  bool outside = false;
  // Walks the plan rather than the pending list, so only this definition's identifiers are
  // printed, in plan order.
  for (const auto& request : plan) {
    // A request outside the calendar is reported, and the rest are still matched. The command then
    // exits with 2.
    if (!request.dateComponents) {
      outside = true;
      std::cerr << "host-app-push: \"" << request.identifier << "\" not scheduled: its alarm time "
                << "lies outside the calendar (alarmTime " << definition.alarmTime() << " ms)"
                << std::endl;
      continue;
    }
    for (const auto& pending : requests) {
      if (pending.identifier() == request.identifier) mine.push_back(request.identifier);
    }
  }
  if (!mine.empty()) {
    std::cout << "pending for \"" << stem << "\":";
    for (const auto& id : mine) std::cout << ' ' << id;
    std::cout << std::endl;
  } else if (!outside) {
    std::cout << "nothing pending for \"" << stem << "\": its do-not-disturb rule skipped "
              << "every request" << std::endl;
  }
  return outside ? 2 : 0;
}

int pending() {
  useAppBundle();
  const Printer printer;
  auto& push = pushkit::OVPush::shared();
  platform::Array rows;
  // Rows keep the order in which the centre returns the requests.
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
  // Checked first, so an unknown identifier fails at once with status 1 instead of waiting for a
  // removal.
  for (const auto& request : pendingRequests()) found = found || request.identifier() == identifier;
  if (!found) {
    std::cerr << "host-app-push: no pending request \"" << identifier << "\"" << std::endl;
    return 1;
  }
  const Removal removal =
      awaitRemoval([&] { pushkit::OVPush::shared().removeLocalPush(identifier); });
  if (removal.error) {
    throw Failure{"cannot remove \"" + identifier + "\": " + causeOf(*removal.error), 1};
  }
  // The removal must report exactly this one identifier. Anything else means the request went away
  // between the check above and the removal.
  if (removal.removed != std::vector<std::string>{identifier}) {
    throw Failure{"no pending request \"" + identifier + "\" (it went meanwhile)", 1};
  }
  std::cout << "removed " << identifier << std::endl;
  return 0;
}

int prune() {
  useAppBundle();
  pendingRequests();  // a store that cannot be read fails here, saying why
  // An empty removal is still success, with status 0. Only an error from the centre fails the
  // command.
  const Removal removal = awaitRemoval([] { pushkit::OVPush::shared().removeDisturbPush(); });
  if (removal.error) throw Failure{"cannot prune: " + causeOf(*removal.error), 1};
  if (removal.removed.empty()) {
    std::cout << "nothing to remove: no pending one-shot request falls in its do-not-disturb "
                 "window"
              << std::endl;
  } else {
    std::cout << "removed";
    for (const auto& id : removal.removed) std::cout << ' ' << id;
    std::cout << std::endl;
  }
  return 0;
}

// Runs a command, turning its failure into a message and an exit status.
int guarded(const std::function<int()>& command) {
  // Only Failure is caught here. Other exceptions reach main's handler, which prints them and
  // returns 1.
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
  // Shared so the string that CLI11 fills while parsing is still alive when run is called after
  // this function has returned.
  auto file = std::make_shared<std::string>();
  scheduleCommand->add_option("FILE", *file, "the definition: a JSON object")->required();
  // The CLI callback runs during parsing, only for the chosen subcommand, and only stores the
  // closure; main calls run later. `run` is captured by reference and must outlive parsing.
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
