/*
 * Hosts one notification service extension as a command-line program. It parses the options, reads
 * a JSON request from a file or stdin, turns it into a UNNotificationRequest and passes it to the
 * extension's didReceive together with a handler. The main run loop then runs until that handler
 * has delivered or the time limit passes; in the second case the extension's time-limit hook is
 * called. The handler, which may run on another thread, and the main thread share one Delivery
 * record under its mutex, and only the handler's first call is kept. With --verbose, a log capture
 * hook copies entries to stderr, and it is removed again after the result is printed.
 */
#include "platform/extension/extension_main.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <variant>

#include "platform/cli/command_line.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/json.h"
#include "platform/oslog/os_log.h"

namespace platform {

namespace {

// The settings that runServiceExtension uses once the command line has been parsed.
struct Options {
  std::optional<std::string> inputPath;  // nothing: stdin
  double timeLimit = 30;
  bool verbose = false;
};

// The longest time limit the host grants; the phone gives an extension about 30 seconds.
constexpr double kLongestTimeLimit = 3600;

// Parses the command line; returns the exit status when the program is done (help, version or a
// usage error, already printed).
std::variant<Options, int> parseOptions(int argc, char** argv) {
  Options options;
  // When argc is 0 there is no argv[0], so messages use the name "extension".
  const std::string program = argc > 0 ? platform::lastPathComponent(argv[0]) : "extension";
  CLI::App app{
      "Runs the notification service extension for one push, as the phone does before showing "
      "it, and prints the delivered notification as JSON on stdout:\n"
      "  {\"delivered\", \"title\", \"body\", \"userInfo\",\n"
      "   \"attachments\": [{\"identifier\", \"url\", \"type\"}]}",
      program};
  cli::configure(app,
                 "The request: {\"identifier\": text, \"title\": text, \"body\": text, "
                 "\"userInfo\": object}.\n"
                 "Environment: PLATFORM_HOME chooses where downloaded images are cached; "
                 "PLATFORM_NOW fixes the clock.\n"
                 "Exit status: 0 delivered, 1 nothing delivered, 2 bad usage or input.");
  // The argument defaults to "-", which selects stdin; only other texts become inputPath.
  std::string input = "-";
  app.add_option("REQUEST.json", input, "the notification request (default \"-\": stdin)");
  app.add_option("--time-limit", options.timeLimit,
                 "seconds granted before the time-limit call, above 0 and at most 3600 (default "
                 "30)")
      ->type_name("SECONDS")
      ->check(cli::NumberIn(0, kLongestTimeLimit, "seconds"));
  app.add_flag("-v,--verbose", options.verbose,
               "say on stderr what the extension logged: why an image was not attached (the "
               "transport error, the HTTP status, the attachment's refusal, a cache file that "
               "could not be written) and when the time limit passed");
  if (auto status = cli::parse(app, argc, argv)) return *status;
  // An explicit empty argument is refused rather than read as stdin.
  if (input.empty()) return cli::usageError(app, "REQUEST.json: a file name is needed, not ''");
  if (input != "-") options.inputPath = input;
  return options;
}

// `error` may be null, in which case the message is dropped; a later call replaces an earlier
// message.
void setError(std::string* error, std::string message) {
  if (error) *error = std::move(message);
}

// A notification request is small (a push payload is at most a few kB); more is refused.
constexpr std::size_t kMaximumRequestBytes = 1 << 20;

// The text of the request, or nothing with the reason in `*error` when it cannot be read or is
// larger than kMaximumRequestBytes.
std::optional<std::string> readInput(const Options& options, std::string* error) {
  if (!options.inputPath) {
    std::string text;
    char buffer[64 * 1024];
    // The loop continues while a full chunk was read or a last partial chunk is pending, so the
    // tail of the stream before end of file is kept.
    while (std::cin.read(buffer, sizeof buffer) || std::cin.gcount() > 0) {
      text.append(buffer, static_cast<std::size_t>(std::cin.gcount()));
      // The size is checked after each chunk and refused only when above the limit: exactly
      // 1,048,576 bytes passes, while 1,048,577 bytes is refused.
      if (text.size() > kMaximumRequestBytes) {
        setError(error, "the request on stdin is over 1 MB");
        return std::nullopt;
      }
    }
    return text;
  }
  auto& files = FileManager::defaultManager();
  // A folder or a missing path fails here with one message before any read is tried.
  if (!files.isRegularFile(*options.inputPath)) {
    setError(error, "'" + *options.inputPath + "' is not a readable regular file");
    return std::nullopt;
  }
  // The contents are read with the same byte limit, so a larger file gives nothing and the message
  // at 423 covers that case too.
  auto data = files.contents(*options.inputPath, kMaximumRequestBytes);
  if (!data) {
    setError(error, "cannot read '" + *options.inputPath + "' (missing, unreadable or over 1 MB)");
    return std::nullopt;
  }
  return std::string(data->begin(), data->end());
}

}  // namespace

std::optional<UNNotificationRequest> notificationRequestFromJSON(std::string_view text,
                                                                 std::string* error) {
  auto parsed = JSONSerialization::jsonObject(text);
  if (!parsed) {
    setError(error, "the request is not valid JSON");
    return std::nullopt;
  }
  const Dictionary* input = parsed->asDictionary();
  if (!input) {
    setError(error, "the request must be a JSON object");
    return std::nullopt;
  }
  // A missing key gives "", while a key that is present but not a string sets the error and gives
  // nothing.
  auto textField = [&](const char* key) -> std::optional<std::string> {
    const Value* value = input->find(key);
    if (!value) return std::string();
    if (!value->asString()) {
      setError(error, "\"" + std::string(key) + "\" must be text");
      return std::nullopt;
    }
    return *value->asString();
  };
  // All three fields are read before any check, so when several are wrong the message names the
  // last one: a bad "title" and a bad "body" report "body".
  auto identifier = textField("identifier");
  auto title = textField("title");
  auto body = textField("body");
  if (!identifier || !title || !body) return std::nullopt;
  Dictionary userInfo;
  // A missing "userInfo" leaves it empty; any other type than an object is refused.
  if (const Value* value = input->find("userInfo")) {
    if (!value->asDictionary()) {
      setError(error, "\"userInfo\" must be a JSON object");
      return std::nullopt;
    }
    userInfo = *value->asDictionary();
  }
  auto content = std::make_shared<UNMutableNotificationContent>();
  content->setTitle(*title);
  content->setBody(*body);
  content->setUserInfo(std::move(userInfo));
  return UNNotificationRequest(*identifier, content);
}

namespace {

// The result JSON keeps the same keys whether or not content was delivered; with nothing
// delivered, the fields are null and the attachments empty.
std::string describe(const std::shared_ptr<const UNNotificationContent>& content) {
  Dictionary out;
  out.set("delivered", content != nullptr);
  if (content) {
    out.set("title", content->title());
    out.set("body", content->body());
    out.set("userInfo", JSONSerialization::printable(Value(content->userInfo())));
    Array attachments;
    for (const auto& attachment : content->attachments()) {
      attachments.push_back(Dictionary{{"identifier", attachment.identifier()},
                                       {"url", attachment.url().absoluteString()},
                                       {"type", attachment.type()}});
    }
    out.set("attachments", std::move(attachments));
  } else {
    out.set("title", nullptr);
    out.set("body", nullptr);
    out.set("userInfo", nullptr);
    out.set("attachments", Array{});
  }
  // When serialization fails, "{}" is printed instead.
  return JSONSerialization::data(Value(std::move(out))).value_or("{}");
}

}  // namespace

int runServiceExtension(
    const std::function<std::shared_ptr<UNNotificationServiceExtension>()>& make, int argc,
    char** argv) {
  const std::string program = argc > 0 ? platform::lastPathComponent(argv[0]) : "extension";
  auto parsed = parseOptions(argc, argv);
  // Help, version and usage errors have already been printed by the parser, so only their exit
  // status is returned.
  if (auto* status = std::get_if<int>(&parsed)) return *status;
  auto* options = &std::get<Options>(parsed);
  if (options->verbose) {
    // What the extension logs explains what it did; it goes to stderr, stdout keeps the JSON.
    OSLog::setCaptureHook([program](const OSLogEntry& entry) {
      const std::string line = program + ": [" + entry.category + "] " + entry.message + "\n";
      std::fwrite(line.data(), 1, line.size(), stderr);
    });
  }
  // A bad PLATFORM_NOW, or any other clock setting Clock rejects, stops the program before any
  // input is read.
  if (auto clock = Clock::environmentProblem()) {
    std::cerr << program << ": " << *clock << "\n";
    return 2;
  }

  std::string problem;
  // `problem` receives the message from whichever step failed; a request is built only when the
  // input could be read.
  auto text = readInput(*options, &problem);
  std::optional<UNNotificationRequest> request;
  if (text) request = notificationRequestFromJSON(*text, &problem);
  if (!request) {
    std::cerr << program << ": " << problem << "\n";
    return 2;
  }

  // The handler may run on the URL-loading thread; the main thread waits for it here.
  struct Delivery {
    std::mutex mutex;
    std::shared_ptr<const UNNotificationContent> content;
    bool delivered = false;
  };
  auto delivery = std::make_shared<Delivery>();
  auto handler = [delivery](std::shared_ptr<const UNNotificationContent> content) {
    std::lock_guard lock(delivery->mutex);
    // Only the first call counts; later calls from the extension, including those after its
    // time-limit hook, are ignored.
    if (delivery->delivered) return;
    delivery->delivered = true;
    // The handler stores content->copy() rather than the pointer it was given; a null content
    // still counts as delivered, but it ends with exit status 1.
    delivery->content = content ? content->copy() : nullptr;
    DispatchQueue::main().async([] {});  // wake the waiting main thread
  };
  auto isDelivered = [delivery] {
    std::lock_guard lock(delivery->mutex);
    return delivery->delivered;
  };

  auto service = make();
  // A null principal means the maker has already written its message to stderr.
  if (!service) return 2;  // the maker said why
  service->didReceive(*request, handler);
  // The limit is truncated to whole milliseconds, so 2.5 s becomes 2500 ms.
  const auto limit = std::chrono::milliseconds(static_cast<long long>(options->timeLimit * 1000));
  // runMainUntil returns false when the limit passed before isDelivered became true.
  if (!RunLoop::runMainUntil(isDelivered, limit)) {
    if (options->verbose) {
      std::cerr << program << ": the time limit of " << options->timeLimit
                << " s passed before the extension delivered; calling its time-limit hook"
                << std::endl;
    }
    service->serviceExtensionTimeWillExpire();
    // After the hook there is no further waiting: only work that drainMain runs can still deliver
    // before the result is read below.
    RunLoop::drainMain();
  }

  std::shared_ptr<const UNNotificationContent> content;
  bool delivered;
  {
    // The result is read under the mutex because the handler may still run on another thread.
    std::lock_guard lock(delivery->mutex);
    delivered = delivery->delivered;
    content = delivery->content;
  }
  std::cout << describe(delivered ? content : nullptr) << std::endl;
  if (options->verbose) OSLog::setCaptureHook(nullptr);
  // Exit status 0 requires both a handler call and non-null content.
  return delivered && content ? 0 : 1;
}

}  // namespace platform
