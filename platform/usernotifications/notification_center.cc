/*
 * Keeps the app's notification state in one SQLite path per app: the authorization status, the
 * time-sensitive setting and delivered notifications are keys of a UserDefaults suite, and pending
 * requests go through PendingRequestStore at the same path. A read falls back to the device
 * profile when the store holds no integer for a key. Process-wide mutexes serialise
 * read-modify-write steps and observer swaps. Observers are copied under gMutex and called after
 * it is released. Settings and authorization completions run on the global queue, while additions
 * and removals of pending requests are done on the caller's thread.
 */
#include "platform/usernotifications/notification_center.h"

#include <mutex>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/user_defaults.h"
#include "platform/oslog/os_log.h"
#include "platform/usernotifications/pending_request_store.h"

namespace platform {

namespace {

// Store keys: the first two hold integers cast from the enums; kDeliveredKey holds a dictionary
// from identifier to content.
constexpr const char* kStatusKey = "authorizationStatus";
constexpr const char* kTimeSensitiveKey = "timeSensitiveSetting";
constexpr const char* kDeliveredKey = "delivered";

// Serialises read-modify-write steps on the store within the process.
std::mutex gMutex;
// Held while an authorization request decides and stores its answer; taken before gMutex.
std::mutex gPromptMutex;
// Set by setPromptAnswer(); when present it wins over the device profile's answer. Read and
// written only under gMutex.
std::optional<UNUserNotificationCenter::PromptAnswer> gPromptAnswer;
// Observers of pending additions and removals, swapped and copied only under gMutex.
std::function<void(const std::string&, const std::optional<Error>&)> gAdditionObserver;
std::function<void(const std::vector<std::string>&, const std::optional<Error>&)> gRemovalObserver;

// Evaluated on every call, so store() and pendingStore() follow whatever applicationDirectory()
// returns at that moment.
std::filesystem::path storePath() {
  return FileManager::defaultManager().applicationDirectory() / "Library" / "Notifications" /
         "center.sqlite";
}

UserDefaults& store() { return UserDefaults::suite(storePath()); }

PendingRequestStore& pendingStore() { return PendingRequestStore::at(storePath()); }

void logFailure(const std::string& message) {
  OSLog("platform.usernotifications", "center").log(OSLogType::error, message);
}

// A store failure: what could not be done, and the store's reason in the debug description.
Error storeError(const std::string& reason,
                 const char* description = "The notification request could not be stored") {
  // Every store failure uses code 1; the user-facing text and the store's own reason go in
  // separate userInfo keys.
  Error error{UNErrorDomain, 1, {}};
  error.userInfo.set(NSLocalizedDescriptionKey, description);
  error.userInfo.set(NSDebugDescriptionErrorKey, reason);
  return error;
}

// The removal observer, called with what a removal did.
void removed(const std::vector<std::string>& identifiers, const std::optional<Error>& error) {
  // Copied under the lock and called outside it, since std::mutex is not recursive and an observer
  // that calls back into a setter would otherwise deadlock.
  std::function<void(const std::vector<std::string>&, const std::optional<Error>&)> observer;
  {
    std::lock_guard lock(gMutex);
    observer = gRemovalObserver;
  }
  if (observer) observer(identifiers, error);
}

// Runs a removal of the pending store and reports it: logged and observed.
template <typename Remove>
std::optional<Error> removePending(Remove remove) {
  // `remove` fills `gone` with the identifiers it actually removed, and returns false with
  // `reason` set when the store cannot be changed.
  std::vector<std::string> gone;
  std::optional<Error> failure;
  if (std::string reason; !remove(&gone, &reason)) {
    logFailure("cannot remove pending requests: " + reason);
    failure = storeError(reason, "The pending notification requests could not be removed");
  }
  // The observer is called in every case: with an empty list when nothing matched, and with the
  // error on failure.
  removed(gone, failure);
  return failure;
}

// A stored value counts only if it is an integer; otherwise the profile's raw dictionary is used.
// A missing or non-integer entry there gives 0, which is notDetermined or notSupported.
std::int64_t storedOrProfile(const char* storeKey, const char* profileKey) {
  if (auto stored = store().object(storeKey); stored && stored->asInt64())
    return *stored->asInt64();
  auto profile = DeviceProfile::current();
  const Value* answer = profile.raw.find(profileKey);
  return answer && answer->asInt64() ? *answer->asInt64() : 0;
}

UNNotificationSettings currentSettings() {
  UNNotificationSettings settings;
  // The integer is cast unchecked, so a stored 7 yields a status outside the named enumerators.
  settings.authorizationStatus = static_cast<UNAuthorizationStatus>(
      storedOrProfile(kStatusKey, "notificationAuthorizationStatus"));
  settings.timeSensitiveSetting = static_cast<UNNotificationSetting>(
      storedOrProfile(kTimeSensitiveKey, "timeSensitiveSetting"));
  return settings;
}

// Order of lookup: the in-process override, then the profile's string. "deny" and "error" are
// recognised; any other text, a non-string or no entry means grant.
UNUserNotificationCenter::PromptAnswer promptAnswer() {
  {
    std::lock_guard lock(gMutex);
    // gMutex is released before the profile is read.
    if (gPromptAnswer) return *gPromptAnswer;
  }
  auto profile = DeviceProfile::current();
  const Value* answer = profile.raw.find("notificationAuthorizationAnswer");
  const std::string* text = answer ? answer->asString() : nullptr;
  if (text && *text == "deny") return UNUserNotificationCenter::PromptAnswer::deny;
  if (text && *text == "error") return UNUserNotificationCenter::PromptAnswer::error;
  return UNUserNotificationCenter::PromptAnswer::grant;
}

// Only these three allow notifications; notDetermined, denied and any unnamed value refuse.
bool allows(UNAuthorizationStatus status) {
  return status == UNAuthorizationStatus::authorized ||
         status == UNAuthorizationStatus::provisional || status == UNAuthorizationStatus::ephemeral;
}

// Follows the dictionary's iteration order, which record() keeps as insertion order.
std::vector<std::string> identifiers(const char* key) {
  std::vector<std::string> out;
  if (auto entries = store().dictionary(key)) {
    for (const auto& [identifier, content] : *entries) out.push_back(identifier);
  }
  return out;
}

// The whole dictionary is read, changed and written back under gMutex, so two concurrent records
// in this process cannot drop each other's entry.
void record(const char* key, const std::string& identifier, Dictionary content) {
  std::lock_guard lock(gMutex);
  Dictionary entries = store().dictionary(key).value_or(Dictionary{});
  entries.erase(identifier);  // a re-added identifier moves to the end, as a replacement does
  entries.set(identifier, Value(std::move(content)));
  store().set(Value(std::move(entries)), key);
}

}  // namespace

// Never deleted, so it stays usable during static destruction.
UNUserNotificationCenter& UNUserNotificationCenter::current() {
  static auto* center = new UNUserNotificationCenter;
  return *center;
}

void UNUserNotificationCenter::getNotificationSettings(
    std::function<void(UNNotificationSettings)> completion) {
  // The settings are read when the block runs on the queue, not when this is called.
  DispatchQueue::global().async(
      [completion = std::move(completion)] { completion(currentSettings()); });
}

void UNUserNotificationCenter::requestAuthorization(
    std::uint64_t options, std::function<void(bool, std::optional<Error>)> completion) {
  DispatchQueue::global().async([options, completion = std::move(completion)] {
    bool granted = false;
    std::optional<Error> error;
    {
      // One request at a time reads the status, prompts and stores the answer, as the system
      // shows one prompt at a time.
      std::lock_guard prompt(gPromptMutex);
      // Reading the status under gPromptMutex means a second concurrent request sees the status
      // the first one stored, and so does not prompt again.
      const auto status = currentSettings().authorizationStatus;
      const bool provisional = options & UNAuthorizationOptionProvisional;
      // Example: status provisional with only the Alert bit set prompts; with the Provisional bit
      // it does not, and granted is allows(provisional), which is true.
      const bool prompts = status == UNAuthorizationStatus::notDetermined ||
                           (status == UNAuthorizationStatus::provisional && !provisional);
      if (!prompts) {
        granted = allows(status);
      } else if (const auto answer = promptAnswer(); answer == PromptAnswer::error) {
        error = Error{UNErrorDomain, 1, {}};
        error->userInfo.set(NSLocalizedDescriptionKey,
                            "Notifications are not allowed for this application");
      } else {
        UNAuthorizationStatus next;
        // Example: notDetermined with the Provisional bit and a grant or deny answer stores
        // provisional, and granted is true.
        if (provisional && status == UNAuthorizationStatus::notDetermined) {
          next = UNAuthorizationStatus::provisional;  // quiet delivery needs no prompt
        } else {
          next = answer == PromptAnswer::grant ? UNAuthorizationStatus::authorized
                                               : UNAuthorizationStatus::denied;
        }
        store().set(Value(static_cast<long long>(next)), kStatusKey);
        granted = allows(next);
      }
    }
    // Called after gPromptMutex is released, so the completion may itself call
    // requestAuthorization().
    completion(granted, std::move(error));
  });
}

void UNUserNotificationCenter::removeAllDeliveredNotifications() {
  // Taken so that this removal cannot interleave with record()'s read-modify-write of the same
  // key.
  std::lock_guard lock(gMutex);
  store().removeObject(kDeliveredKey);
}

std::optional<Error> UNUserNotificationCenter::add(
    const UNNotificationRequest& request,
    std::function<void(std::optional<Error>)> completionHandler) {
  std::optional<Error> failure;
  // Without a trigger, nothing goes to the pending store. The request is recorded as delivered,
  // failure stays empty, and the addition observer is not called.
  if (!request.trigger()) {
    const UNNotificationContent& content = request.content();
    addDeliveredNotification(request.identifier(), Dictionary{{"title", content.title()},
                                                              {"body", content.body()},
                                                              {"userInfo", content.userInfo()}});
  } else {
    if (std::string reason; !pendingStore().add(request, &reason)) {
      logFailure("cannot schedule \"" + request.identifier() + "\": " + reason);
      failure = storeError(reason);
    }
    std::function<void(const std::string&, const std::optional<Error>&)> observer;
    {
      std::lock_guard lock(gMutex);
      observer = gAdditionObserver;
    }
    // Called after the store attempt, on the caller's thread, on failure as well.
    if (observer) observer(request.identifier(), failure);
  }
  if (completionHandler) {
    // `failure` is copied into the block, so the completion receives the same value that this
    // method returns.
    DispatchQueue::global().async([completionHandler = std::move(completionHandler), failure] {
      completionHandler(failure);
    });
  }
  return failure;
}

void UNUserNotificationCenter::getPendingNotificationRequests(
    std::function<void(std::vector<UNNotificationRequest>)> completionHandler) {
  // Adapter that drops the error; when the read fails, `requests` is already empty.
  getPendingNotificationRequests(
      [completionHandler = std::move(completionHandler)](
          std::vector<UNNotificationRequest> requests, std::optional<Error>) {
        completionHandler(std::move(requests));
      });
}

void UNUserNotificationCenter::getPendingNotificationRequests(
    std::function<void(std::vector<UNNotificationRequest>, std::optional<Error>)>
        completionHandler) {
  // The store is the one of the app now, even when the answer is read later.
  PendingRequestStore* pending = &pendingStore();
  DispatchQueue::global().async([pending, completionHandler = std::move(completionHandler)] {
    std::string reason;
    std::size_t skipped = 0;
    // Unreadable entries are counted in `skipped` and left out, while the rest are still returned.
    // Example: three stored, one unreadable gives two requests, no error and one log line.
    auto requests = pending->requests(&reason, &skipped);
    std::optional<Error> failure;
    if (!requests) {
      logFailure("cannot read the pending requests: " + reason);
      failure = storeError(reason, "The pending notification requests could not be read");
    }
    if (skipped > 0) {
      logFailure("skipped " + std::to_string(skipped) + " unreadable pending request(s) in " +
                 pending->path().string());
    }
    // On a failed read the caller gets an empty vector together with the error.
    completionHandler(requests ? std::move(*requests) : std::vector<UNNotificationRequest>{},
                      std::move(failure));
  });
}

std::optional<Error> UNUserNotificationCenter::removePendingNotificationRequests(
    const std::vector<std::string>& identifiers) {
  // Capturing `identifiers` by reference is valid because removePending() calls the lambda before
  // it returns.
  return removePending([&](std::vector<std::string>* gone, std::string* reason) {
    return pendingStore().remove(identifiers, gone, reason);
  });
}

std::optional<Error> UNUserNotificationCenter::removePendingNotificationRequestsIfUnchanged(
    const std::vector<UNNotificationRequest>& requests) {
  return removePending([&](std::vector<std::string>* gone, std::string* reason) {
    return pendingStore().removeUnchanged(requests, gone, reason);
  });
}

// This path does not go through removePending(), so the removal observer is not called.
std::optional<Error> UNUserNotificationCenter::removeAllPendingNotificationRequests() {
  if (std::string reason; !pendingStore().removeAll(&reason)) {
    logFailure("cannot remove the pending requests: " + reason);
    return storeError(reason, "The pending notification requests could not be removed");
  }
  return std::nullopt;
}

std::vector<std::string> UNUserNotificationCenter::deliveredNotificationIdentifiers() const {
  return identifiers(kDeliveredKey);
}

// A failed read is logged and gives an empty list.
std::vector<std::string> UNUserNotificationCenter::pendingRequestIdentifiers() const {
  std::string reason;
  auto identifiers = pendingStore().identifiers(&reason);
  if (!identifiers) logFailure("cannot read the pending requests: " + reason);
  return identifiers.value_or(std::vector<std::string>{});
}

void UNUserNotificationCenter::setAuthorizationStatus(UNAuthorizationStatus status) {
  // Written directly; the next currentSettings() read uses it in place of the profile's value.
  store().set(Value(static_cast<long long>(status)), kStatusKey);
}

void UNUserNotificationCenter::setTimeSensitiveSetting(UNNotificationSetting setting) {
  store().set(Value(static_cast<long long>(setting)), kTimeSensitiveKey);
}

// nullopt clears the override, so promptAnswer() falls back to the device profile.
void UNUserNotificationCenter::setPromptAnswer(std::optional<PromptAnswer> answer) {
  std::lock_guard lock(gMutex);
  gPromptAnswer = answer;
}

void UNUserNotificationCenter::addDeliveredNotification(const std::string& identifier,
                                                        Dictionary content) {
  // Re-adding an existing identifier replaces its content and moves it to the end of the order.
  record(kDeliveredKey, identifier, std::move(content));
}

void UNUserNotificationCenter::setPendingAdditionObserver(
    std::function<void(const std::string&, const std::optional<Error>&)> observer) {
  // An observer call already in progress keeps using the copy it took.
  std::lock_guard lock(gMutex);
  gAdditionObserver = std::move(observer);
}

void UNUserNotificationCenter::setPendingRemovalObserver(
    std::function<void(const std::vector<std::string>&, const std::optional<Error>&)> observer) {
  std::lock_guard lock(gMutex);
  gRemovalObserver = std::move(observer);
}

}  // namespace platform
