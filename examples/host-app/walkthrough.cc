#include "walkthrough.h"

#include <sys/random.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "OrvantaPushKit/live_activity_attributes.h"
#include "OrvantaPushKit/ov_push.h"
#include "OrvantaPushKit/ov_push_logger.h"
#include "platform/activitykit/activity.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/description.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/json.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/text.h"
#include "platform/testing/handoff.h"
#include "platform/uikit/application.h"
#include "platform/usernotifications/notification_center.h"
#include "push_backend.h"

namespace hostapp {

namespace {

using namespace std::chrono_literals;
using pushkit::Authorization;
using pushkit::LiveActivityAttributes;
using pushkit::OVPush;
using LiveActivity = platform::Activity<LiveActivityAttributes>;

const auto gStart = std::chrono::steady_clock::now();

double elapsed() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - gStart).count();
}

std::mutex gOutput;  // one line (or block) at a time, from any thread

// Prints `text` as one block, each line indented under a "[  0.00 s] kind   " stamp.
void say(const std::string& kind, const std::string& text) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "[%6.2f s] ", elapsed());
  const std::string head =
      std::string(stamp) + kind + std::string(7 - std::min<std::size_t>(kind.size(), 6), ' ');
  std::string block = head;
  for (char c : text) {
    block += c;
    if (c == '\n') block += std::string(head.size(), ' ');
  }
  std::lock_guard lock(gOutput);
  std::cout << block << std::endl;
}

void title(const std::string& text) {
  std::lock_guard lock(gOutput);
  std::cout << "\n== " << text << std::endl;
}

// The kit log as it grows: each new message printed once, and the moments the last-activity
// records went out.
class LogPrinter {
 public:
  void printNew() {
    std::lock_guard lock(mutex_);
    const std::string all = pushkit::OVPushLogger::allLog();
    while (printed_ < all.size()) {
      std::size_t end = all.find("\n\n", printed_);
      if (end == std::string::npos) end = all.size();
      const std::string message = all.substr(printed_, end - printed_);
      if (message.rfind("[LastActivity] send ", 0) == 0) recordsSent_.push_back(elapsed());
      say("log", message);
      printed_ = end + 2;
    }
  }
  // Whether a message written since `from` starts with `prefix`; how many do.
  std::size_t count(const std::string& prefix, std::size_t from) const {
    const std::string all = pushkit::OVPushLogger::allLog();
    std::size_t found = 0;
    for (std::size_t at = all.find(prefix, from); at != std::string::npos;
         at = all.find(prefix, at + 1)) {
      found += at == 0 || all.compare(at - 2, 2, "\n\n") == 0;
    }
    return found;
  }
  // The messages written since `from` (a message boundary), in order.
  static std::vector<std::string> messages(std::size_t from) {
    const std::string all = pushkit::OVPushLogger::allLog();
    std::vector<std::string> out;
    for (std::size_t at = from; at < all.size();) {
      std::size_t end = all.find("\n\n", at);
      if (end == std::string::npos) end = all.size();
      out.push_back(all.substr(at, end - at));
      at = end + 2;
    }
    return out;
  }
  // The last message written since `from` that starts with `prefix`, or nothing.
  std::optional<std::string> lastLine(const std::string& prefix, std::size_t from) const {
    std::optional<std::string> last;
    for (auto& message : messages(from)) {
      if (message.rfind(prefix, 0) == 0) last = std::move(message);
    }
    return last;
  }
  std::vector<double> recordsSent() const {
    std::lock_guard lock(mutex_);
    return recordsSent_;
  }

 private:
  mutable std::mutex mutex_;  // guards the fields below
  std::size_t printed_ = 0;
  std::vector<double> recordsSent_;
};

LogPrinter& logPrinter() {
  static auto* printer = new LogPrinter;
  return *printer;
}

// Prints every event the kit hands over, on whatever thread it comes, and counts them.
class PrintingDelegate final : public pushkit::PushDelegate {
 public:
  void logEvent(const std::string& name, const platform::Dictionary& parameters) override {
    say("event", name + " " + platform::description(parameters));
    std::lock_guard lock(mutex_);
    names_.push_back(name);
  }
  int count(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(names_.begin(), names_.end(), name));
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> names_;
};

// The app delegate: the system's device token goes to the kit.
class AppDelegate final : public platform::UIApplicationDelegate {
 public:
  bool answered = false;                  // main queue only
  std::optional<std::string> tokenError;  // main queue only: why the device gave no token
  void didRegisterForRemoteNotificationsWithDeviceToken(platform::UIApplication&,
                                                        const platform::Data& token) override {
    say("app", "device token received (" + std::to_string(token.size()) + " bytes)");
    answered = true;
    OVPush::shared().registerAPNSToken(token);
  }
  void didFailToRegisterForRemoteNotificationsWithError(platform::UIApplication&,
                                                        const platform::Error& error) override {
    say("app", "remote notifications unavailable: " + error.localizedDescription());
    tokenError = error.localizedDescription();
    answered = true;
  }
};

std::string randomHex(std::size_t bytes) {
  std::vector<std::uint8_t> random(bytes);
  if (getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) return "";
  return platform::hexString(random);
}

// What the walkthrough needs beyond what the process has open when it starts: sockets and files
// of its loopback servers, sessions and stores (37 descriptors in all were the most measured).
constexpr std::size_t kFileDescriptorsNeeded = 34;

std::size_t openFileDescriptors() {
  std::error_code error;
  std::size_t count = 0;
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
       it.increment(error)) {
    ++count;
  }
  return count > 0 ? count - 1 : 0;  // less the descriptor that lists them
}

std::string limitText(rlim_t limit) {
  return limit == RLIM_INFINITY ? std::string("unlimited") : std::to_string(limit);
}

// Why the process cannot run the walkthrough with `servers` loopback servers of its own, or
// nothing: too few file descriptors left, or too few threads to be had (each server has a pool
// of one thread per core, at least 8, and a listening thread; the shared pool, the URL session,
// the log's writer and the timers take 8 more). Checked before anything starts, so a shortage
// is named instead of failing a request or ending the process half-way.
std::optional<std::string> resourceShortage(int servers) {
  rlimit files{};
  const std::size_t open = openFileDescriptors();
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY &&
      files.rlim_cur < open + kFileDescriptorsNeeded) {
    return "the walkthrough needs about " + std::to_string(open + kFileDescriptorsNeeded) +
           " file descriptors, but the limit (ulimit -n) is " + limitText(files.rlim_cur) +
           "; raise it, e.g. ulimit -n 1024";
  }
  const unsigned cores = std::thread::hardware_concurrency();
  const unsigned pool = std::max(8u, cores > 0 ? cores - 1 : 0);
  const std::size_t needed = static_cast<std::size_t>(servers) * (pool + 1) + 8;
  // Start them all at once, as the walkthrough will have them, then let them go.
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  std::vector<std::thread> threads;
  std::optional<std::string> problem;
  try {
    while (threads.size() + 1 < needed) {
      threads.emplace_back([&] {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
      });
    }
  } catch (const std::system_error& error) {
    rlimit processes{};
    getrlimit(RLIMIT_NPROC, &processes);
    problem = "the walkthrough needs about " + std::to_string(needed) + " threads, but only " +
              std::to_string(threads.size() + 1) + " could be started (" + error.what() +
              "; the limit of processes and threads, ulimit -u, is " +
              limitText(processes.rlim_cur) + ")";
  }
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  released.notify_all();
  for (auto& thread : threads) thread.join();
  return problem;
}

// Why a request of the kit failed, from its failure line: when the process has run out of file
// descriptors, that; else the line itself.
std::string transportFailure(const std::string& line) {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY &&
      openFileDescriptors() + 2 >= files.rlim_cur) {
    return line + " (the process has run out of file descriptors: " +
           std::to_string(openFileDescriptors()) + " open, limit " + limitText(files.rlim_cur) +
           ")";
  }
  return line;
}

// Pumps the main queue until `done` holds (or 15 s pass), then a little longer for late events.
bool waitFor(const std::string& what, const std::function<bool()>& done) {
  const bool ok = platform::RunLoop::runMainUntil(done, 15s);
  if (!ok) say("app", "(gave up waiting for " + what + ")");
  platform::RunLoop::runMainUntil([] { return false; }, 50ms);
  return ok;
}

bool startsWith(const std::string& text, std::string_view prefix) {
  return text.rfind(prefix, 0) == 0;
}

constexpr std::string_view kRegisterPath = "velmar/v1/token_register";

// The device's registration as the kit log tells it since the log position `launch` (before
// initialisation).
struct RegistrationLog {
  std::size_t tokensFetched = 0;
  std::optional<std::string> fetchFailure;
  std::size_t decisions = 0;  // ReportToken decided whether anything changed
  std::size_t sent = 0;
  std::size_t answered = 0;
  std::optional<std::string> lastAnswer;   // success or failure line
  std::optional<std::string> answerReply;  // the reply or error the kit logged before it
  std::optional<std::string> lastMissing;  // the kit lacked a field to register
  bool switchedOff = false;                // the app's push switch is off

  explicit RegistrationLog(std::size_t launch) {
    std::optional<std::string> reply;
    for (auto& message : LogPrinter::messages(launch)) {
      if (startsWith(message, "[Token] 更新CurrentValue - token")) {
        ++tokensFetched;
      } else if (startsWith(message, "[Token] Registration token fetch failed")) {
        fetchFailure = message;
      } else if (startsWith(message, "[Token] ReportToken 当前的token")) {
        ++decisions;
      } else if (startsWith(message, "[Token] ReportToken 当前`isPushEnabled` = false")) {
        ++decisions;
        switchedOff = true;
      } else if (startsWith(message, "[Token] ReportToken 缺少关键参数")) {
        lastMissing = message.substr(0, message.find('\n'));
      } else if (startsWith(message, "调用") && message.find(kRegisterPath) < message.find('\n')) {
        ++sent;
      } else if (startsWith(message, "json: ") || startsWith(message, "error: ")) {
        reply = message;
      } else if (startsWith(message, "[Token] ReportToken success!") ||
                 startsWith(message, "[Token] ReportToken failure")) {
        ++answered;
        lastAnswer = message;
        answerReply = reply;
      }
    }
  }

  // The registration has run its course: the registration token came (or its fetch failed, or
  // the device gave no token to fetch it with), the kit decided on each of its two triggers (the
  // token and the user id), and every registration sent has its answer.
  bool settled(bool deviceGaveToken) const {
    if (!deviceGaveToken) return decisions >= 1;
    if (tokensFetched == 0 && !fetchFailure) return false;
    return decisions >= (tokensFetched > 0 ? 2u : 1u) && answered >= sent;
  }
};

// Why the device is not registered with the backend at `backendURL`, or nothing when it is: the
// backend took a registration in this run, or the kit sent none because the same fields were
// registered successfully before (an earlier run's), which it keeps track of.
std::optional<std::string> registrationProblem(const RegistrationLog& log,
                                               const std::string& backendURL,
                                               const std::optional<std::string>& tokenError,
                                               bool settled) {
  if (log.lastAnswer && startsWith(*log.lastAnswer, "[Token] ReportToken failure")) {
    if (log.lastAnswer->find("code = ") != std::string::npos) {
      return "the push backend at " + backendURL +
             " refused the device registration: " + *log.lastAnswer +
             (log.answerReply ? " (its reply: " + log.answerReply->substr(6) + ")" : "") +
             "; does it expect this production id, key id and secret?";
    }
    const std::string failure = transportFailure(*log.lastAnswer);
    return "the device registration did not reach the push backend at " + backendURL + ": " +
           failure + (failure == *log.lastAnswer ? " (is it running?)" : "");
  }
  if (log.sent > log.answered) {
    return "the push backend at " + backendURL + " did not answer the device registration " +
           "within 15 s";
  }
  if (tokenError) {
    return "the device gave no device token (" + *tokenError + "), so the kit cannot register it";
  }
  if (log.fetchFailure) {
    return "the kit got no registration token, so it cannot register the device: " +
           *log.fetchFailure;
  }
  if (log.sent == 0 && log.switchedOff) {
    return "the app's push switch is off (isPushEnabled = false in this home), so the kit "
           "registers nothing";
  }
  if (!settled) return "the kit did not get a registration token within 15 s";
  if (log.sent == 0 && log.lastMissing) {
    return "the kit had no registration token or user id to register: " + *log.lastMissing;
  }
  return std::nullopt;
}

// Writes the host app's main bundle (its Info.json points the kit at the two URLs) and makes it
// the main bundle.
void useBundle(const std::filesystem::path& home, const std::string& backendURL,
               const std::string& trackingURL) {
  auto folder = home / "Bundles" / "host-app-push";
  std::filesystem::create_directories(folder / "strings");
  platform::Dictionary info{{"CFBundleIdentifier", "com.orvanta.sudoku.demo"},
                            {"CFBundleShortVersionString", "4.12.0"},
                            {"OVPushBackendURL", backendURL},
                            {"OVPushTrackingURL", trackingURL}};
  std::ofstream(folder / "Info.json") << *platform::JSONSerialization::data(
      platform::Value(std::move(info)), platform::JSONSerialization::prettyPrinted);
  std::ofstream(folder / "strings" / "en.json") << "{}";
  platform::Bundle::setMain(folder);
}

// The pending request `identifier`, as the notification centre answers.
std::optional<platform::UNNotificationRequest> pendingRequest(const std::string& identifier) {
  auto answer =
      std::make_shared<platform::testing::Handoff<std::vector<platform::UNNotificationRequest>>>();
  platform::UNUserNotificationCenter::current().getPendingNotificationRequests(
      [answer](auto requests) { answer->put(std::move(requests)); });
  if (!waitFor("the pending requests", [&] { return answer->has(); })) return std::nullopt;
  const auto requests = answer->get().value_or(std::vector<platform::UNNotificationRequest>{});
  for (const auto& request : requests) {
    if (request.identifier() == identifier) return request;
  }
  return std::nullopt;
}

std::shared_ptr<const platform::UNNotificationResponse> tapOn(
    platform::UNNotificationRequest request) {
  return std::make_shared<platform::UNNotificationResponse>(
      platform::UNNotification(std::move(request), platform::Date{platform::Clock::now()}));
}

platform::Data bytesOf(const std::string& hex) {
  platform::Data out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

}  // namespace

int runWalkthrough(const WalkthroughOptions& options) {
  // Its own loopback backend (without --backend) and the failing tracking endpoint.
  if (auto shortage = resourceShortage(options.backendURL.empty() ? 2 : 1)) {
    std::cerr << "host-app-push: " << *shortage << std::endl;
    return 1;
  }
  // The backend: the one named, or one of our own with a fresh secret.
  std::string secret, backendURL = options.backendURL;
  std::unique_ptr<pushtools::PushBackend> backend;
  if (backendURL.empty()) {
    secret = randomHex(16);
    if (secret.empty()) {
      std::cerr << "host-app-push: no random source for the demo secret" << std::endl;
      return 1;
    }
    backend = std::make_unique<pushtools::PushBackend>(
        pushtools::PushBackend::Credentials{options.productionId, options.keyId, secret});
    if (!backend->start()) {
      std::cerr << "host-app-push: cannot start the loopback backend" << std::endl;
      return 1;
    }
    backendURL = backend->baseURL();
  } else {
    std::string source, problem;
    auto shared = pushtools::sharedSecret(source, &problem);
    if (!shared) {
      std::cerr << "host-app-push: no signing secret for " << backendURL << ": " << problem
                << std::endl;
      return 1;
    }
    secret = *shared;
  }
  if (backendURL.back() != '/') backendURL += '/';
  const std::string trackingURL = backendURL + pushtools::PushBackend::kTrackingPath;

  const auto home = platform::platformHome();
  std::filesystem::create_directories(home);
  useBundle(home, backendURL, trackingURL);
  std::cout << "simulator home: " << home.string() << "\npush backend:   " << backendURL
            << "\ntracking:       " << trackingURL
            << "\nsystem log:     " << (home / "Logs" / "system.log").string()
            << " (or the journal when it runs)" << std::endl;

  auto events = std::make_shared<PrintingDelegate>();
  auto appDelegate = std::make_shared<AppDelegate>();
  auto& application = platform::UIApplication::shared();
  application.setDelegate(appDelegate);
  OVPush::setIsLogEnabled(true);
  pushkit::OVPushLogger::setLogAddedHandler([] { logPrinter().printNew(); });
  auto& push = OVPush::shared();
  auto& log = logPrinter();
  // The host app calls the kit at every activation, as an app delegate does.
  auto activations = platform::NotificationCenter::defaultCenter().addObserver(
      platform::UIApplicationDidBecomeActiveNotification, &application,
      &platform::OperationQueue::main(), [&](const platform::Notification&) {
        say("app", "became active");
        push.didBecomeActive(application);
      });

  title("launch: initialize (live activities supported, debug mode) and the device token");
  const std::size_t launch = pushkit::OVPushLogger::allLog().size();
  OVPush::initialize(options.productionId, options.keyId, secret, true, true, events);
  waitFor("the device token", [&] { return appDelegate->answered; });

  title("user id known: the tracker keeps it until the first activation; the device registers");
  push.updateLUID("player-1001");
  // The kit registers once it has both the registration token and the user id, and again only
  // when a field changed or the last registration failed: the token fetch may register first
  // (with a user id kept from an earlier run), and the fields an earlier run registered
  // successfully are not sent again. So every registration sent since launch is waited for.
  const bool deviceGaveToken = !appDelegate->tokenError;
  const bool settled =
      waitFor("the registration", [&] { return RegistrationLog(launch).settled(deviceGaveToken); });
  const RegistrationLog registration(launch);
  if (auto problem =
          registrationProblem(registration, backendURL, appDelegate->tokenError, settled)) {
    // Nothing after this point means much without a backend that takes the device.
    std::cerr << "host-app-push: " << *problem << std::endl;
    return 1;
  }
  if (registration.sent == 0) {
    say("app", "the kit sent no registration: these fields were registered successfully before");
  }
  std::size_t mark = pushkit::OVPushLogger::allLog().size();

  title("first activation: badge cleared, app start reported, last activity recorded");
  application.setApplicationIconBadgeNumber(3);
  say("app", "icon badge 3");
  mark = pushkit::OVPushLogger::allLog().size();
  push.didBecomeActive(application);
  say("app", "icon badge " + std::to_string(application.applicationIconBadgeNumber()));
  waitFor("the app start and the record's reply", [&] {
    return events->count("vmr_app_start") == 1 && log.count("[LastActivity] success", mark) == 1;
  });

  title("the user taps a local notification");
  auto reminder = pushkit::LocalPushModel::generatePushEntityFromJson(
      *platform::JSONSerialization::jsonObject(
           R"({"id":"streak-reminder","alarmTime":)" +
           std::to_string(static_cast<long long>(platform::Clock::now() + 6 * 3600) * 1000) +
           R"(,"disturbType":0,"contentMap":{"a":{"title":"Keep your streak","content":"Play today"}}})")
           ->asDictionary());
  push.addLocalPush(reminder);
  if (auto request = pendingRequest("streak-reminder")) {
    push.userNotificationCenter(tapOn(*request));
    waitFor("the click", [&] { return events->count("vmr_push_click") == 1; });
  }

  title("the user taps a remote notification");
  {
    auto content = std::make_shared<platform::UNMutableNotificationContent>();
    content->setTitle("Daily Challenge");
    content->setBody("A new puzzle is ready");
    content->setUserInfo({{"vmr_id", "push-2031"},
                          {"vmr_style", "4"},
                          {"vmr_content_id", "dc-0327"},
                          {"vmr_disturb_type", 1},
                          {"aps", platform::Dictionary{{"sound", "chime.caf"}}}});
    content->setInterruptionLevel(platform::UNNotificationInterruptionLevel::timeSensitive);
    push.userNotificationCenter(tapOn(platform::UNNotificationRequest(
        "remote-push-2031", content, std::make_shared<platform::UNPushNotificationTrigger>())));
    waitFor("the click", [&] { return events->count("vmr_push_click") == 2; });
  }

  title("the app goes to the background and comes back (no second app start, no second record)");
  application.enterBackground();
  say("app", "in the background: the next app start would count as a normal one");
  mark = pushkit::OVPushLogger::allLog().size();
  application.becomeActive();
  waitFor("the activation", [&] { return log.count("didBecomeActive", mark) == 1; });
  platform::RunLoop::runMainUntil([] { return false; }, 300ms);

  title("a live activity's deep link opens the app");
  push.appOpenURL(
      *platform::URL::string("orvantagrid://open?source=liveactivity&type=daily_challenge"),
      [] { say("app", "opens the daily challenge from its live activity"); });
  push.appOpenURL(*platform::URL::string("orvantagrid://widget"),
                  [] { say("app", "(not called: not a live-activity link)"); });

  title("a second activation: still one app start and one record");
  application.enterBackground();
  mark = pushkit::OVPushLogger::allLog().size();
  application.becomeActive();
  waitFor("the activation", [&] { return log.count("didBecomeActive", mark) == 1; });
  platform::RunLoop::runMainUntil([] { return false; }, 300ms);
  say("app", std::to_string(events->count("vmr_app_start")) + " app start event(s), " +
                 std::to_string(log.recordsSent().size()) + " last-activity record(s) so far");

  title("the tracking endpoint fails (HTTP 500): the record is retried after 2 s, then 4 s");
  pushtools::PushBackend outage({options.productionId, options.keyId, secret});
  pushtools::PushBackend::Reply failing;
  failing.kind = pushtools::PushBackend::ReplyKind::httpError;
  outage.setReply(pushtools::PushBackend::kTrackingPath, failing);
  if (!outage.start()) {
    std::cerr << "host-app-push: cannot start the failing tracking endpoint" << std::endl;
    return 1;
  }
  useBundle(home, backendURL, outage.baseURL() + pushtools::PushBackend::kTrackingPath);
  say("app", "tracking URL now " + outage.baseURL() + pushtools::PushBackend::kTrackingPath);
  const std::size_t before = log.recordsSent().size();
  mark = pushkit::OVPushLogger::allLog().size();
  push.updateLUID("player-1002");
  waitFor("the second retry's failure",
          [&] { return log.count("[LastActivity] failure: HTTP 500, retry 3", mark) == 1; });
  const auto sent = log.recordsSent();
  if (sent.size() >= before + 3) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "record sent at %.2f s, retried %.2f s later, then %.2f s after that; the next "
                  "retry would follow 8 s on",
                  sent[before], sent[before + 1] - sent[before],
                  sent[before + 2] - sent[before + 1]);
    say("app", line);
  }

  title("live activities: three started, then closed one after another");
  for (const char* name : {"daily-challenge", "streak", "tournament"}) {
    platform::Error error;
    auto activity = LiveActivity::request({name}, {{"running"}}, &error);
    say("app", activity ? "started live activity " + activity->id() + " (" + name + ")"
                        : "live activity refused: " + error.localizedDescription());
  }
  say("app", std::to_string(LiveActivity::activities().size()) + " live activities running");
  const std::size_t endedBefore = platform::ActivityCenter::current().endings().size();
  push.closeActivity();
  waitFor("the activities to end", [] { return LiveActivity::activities().empty(); });
  const auto endings = platform::ActivityCenter::current().endings();
  for (std::size_t i = endedBefore; i < endings.size(); ++i) {
    say("app", "ended " + endings[i].id +
                   " (dismissal: " + endings[i].dismissalPolicy.description() +
                   (endings[i].hadFinalContent ? ", with final content)" : ", no final content)"));
  }

  title("push-to-start tokens arrive: A, A, B, A (registered: A, B, A)");
  mark = pushkit::OVPushLogger::allLog().size();
  push.observeActivityToken();
  const std::string a = randomHex(32), b = randomHex(32);
  for (const std::string* token : {&a, &a, &b, &a}) {
    say("system", std::string("push-to-start token ") + (token == &a ? "A" : "B") + " = " + *token);
    platform::ActivityCenter::current().sendPushToStartToken(LiveActivityAttributes::typeName,
                                                             bytesOf(*token));
  }
  waitFor("three registrations", [&] {
    return log.count("[Token] pushToStartToken register success", mark) +
               log.count("[Token] pushToStartToken register failure", mark) >=
           3;
  });
  platform::ActivityCenter::current().endPushToStartTokenUpdates(LiveActivityAttributes::typeName);

  title("notification permission");
  std::optional<Authorization::Status> status;
  push.getAuthorizationStatus([&](Authorization::Status s) { status = s; });
  waitFor("the status", [&] { return status.has_value(); });
  say("app", "status: " + (status ? Authorization::description(*status) : "?"));
  std::optional<bool> granted;
  push.requestAuthorization(
      Authorization::Options::standard, "demo-onboarding",
      [&](bool ok, std::optional<pushkit::PushError::Authorization>) { granted = ok; });
  waitFor("the permission answer", [&] { return granted.has_value(); });
  say("app", std::string("granted: ") + (granted.value_or(false) ? "yes" : "no"));

  const std::size_t failedTokens = log.count("[Token] pushToStartToken register failure", 0);
  // The new user id registered too: its answer decides, like the first one's.
  waitFor("the last registration's answer", [&] {
    const RegistrationLog all(launch);
    return all.answered >= all.sent;
  });
  const auto lastRegistration =
      registrationProblem(RegistrationLog(launch), backendURL, std::nullopt, true);
  if (backend) {
    title("what the backend received");
    for (const auto& r : backend->received()) {
      std::string body = r.body;
      for (auto& c : body) {
        if (c == '\n') c = ' ';
      }
      say("backend", r.path + (r.accepted ? "  accepted  " : "  REFUSED  ") + body);
    }
  }
  useBundle(home, backendURL, trackingURL);  // the app's bundle as later commands expect it
  pushkit::OVPushLogger::setLogAddedHandler(nullptr);
  platform::NotificationCenter::defaultCenter().removeObserver(activations);
  if (lastRegistration) {
    std::cerr << "host-app-push: " << *lastRegistration << std::endl;
    return 1;
  }
  if (failedTokens > 0) {
    // The backend counts any answer as taken: a failure is the request's own, or the kit's.
    std::cerr << "host-app-push: " << failedTokens
              << " push-to-start token registration(s) failed, the last: "
              << transportFailure(
                     log.lastLine("[Token] pushToStartToken register failure", 0).value_or(""))
              << std::endl;
    return 1;
  }
  std::cout << "\nwalkthrough done" << std::endl;
  return 0;
}

}  // namespace hostapp
