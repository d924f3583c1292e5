#include "platform/usernotifications/notification_center.h"

#include <mutex>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/user_defaults.h"

namespace platform {

namespace {

constexpr const char* kStatusKey = "authorizationStatus";
constexpr const char* kTimeSensitiveKey = "timeSensitiveSetting";
constexpr const char* kDeliveredKey = "delivered";
constexpr const char* kPendingKey = "pending";

// Serialises read-modify-write steps on the store within the process.
std::mutex gMutex;
std::optional<UNUserNotificationCenter::PromptAnswer> gPromptAnswer;

UserDefaults& store() {
  return UserDefaults::suite(FileManager::defaultManager().applicationDirectory() / "Library" /
                             "Notifications" / "center.sqlite");
}

std::int64_t storedOrProfile(const char* storeKey, const char* profileKey) {
  if (auto stored = store().object(storeKey); stored && stored->asInt64())
    return *stored->asInt64();
  auto profile = DeviceProfile::current();
  const Value* answer = profile.raw.find(profileKey);
  return answer && answer->asInt64() ? *answer->asInt64() : 0;
}

UNNotificationSettings currentSettings() {
  UNNotificationSettings settings;
  settings.authorizationStatus = static_cast<UNAuthorizationStatus>(
      storedOrProfile(kStatusKey, "notificationAuthorizationStatus"));
  settings.timeSensitiveSetting = static_cast<UNNotificationSetting>(
      storedOrProfile(kTimeSensitiveKey, "timeSensitiveSetting"));
  return settings;
}

UNUserNotificationCenter::PromptAnswer promptAnswer() {
  {
    std::lock_guard lock(gMutex);
    if (gPromptAnswer) return *gPromptAnswer;
  }
  auto profile = DeviceProfile::current();
  const Value* answer = profile.raw.find("notificationAuthorizationAnswer");
  const std::string* text = answer ? answer->asString() : nullptr;
  if (text && *text == "deny") return UNUserNotificationCenter::PromptAnswer::deny;
  if (text && *text == "error") return UNUserNotificationCenter::PromptAnswer::error;
  return UNUserNotificationCenter::PromptAnswer::grant;
}

bool allows(UNAuthorizationStatus status) {
  return status == UNAuthorizationStatus::authorized ||
         status == UNAuthorizationStatus::provisional || status == UNAuthorizationStatus::ephemeral;
}

std::vector<std::string> identifiers(const char* key) {
  std::vector<std::string> out;
  if (auto entries = store().dictionary(key)) {
    for (const auto& [identifier, content] : *entries) out.push_back(identifier);
  }
  return out;
}

void add(const char* key, const std::string& identifier, Dictionary content) {
  std::lock_guard lock(gMutex);
  Dictionary entries = store().dictionary(key).value_or(Dictionary{});
  entries.erase(identifier);  // a re-added identifier moves to the end, as a replacement does
  entries.set(identifier, Value(std::move(content)));
  store().set(Value(std::move(entries)), key);
}

}  // namespace

UNUserNotificationCenter& UNUserNotificationCenter::current() {
  static auto* center = new UNUserNotificationCenter;
  return *center;
}

void UNUserNotificationCenter::getNotificationSettings(
    std::function<void(UNNotificationSettings)> completion) {
  DispatchQueue::global().async(
      [completion = std::move(completion)] { completion(currentSettings()); });
}

void UNUserNotificationCenter::requestAuthorization(
    std::uint64_t options, std::function<void(bool, std::optional<Error>)> completion) {
  DispatchQueue::global().async([options, completion = std::move(completion)] {
    const auto status = currentSettings().authorizationStatus;
    const bool provisional = options & UNAuthorizationOptionProvisional;
    const bool prompts = status == UNAuthorizationStatus::notDetermined ||
                         (status == UNAuthorizationStatus::provisional && !provisional);
    if (!prompts) {
      completion(allows(status), std::nullopt);
      return;
    }
    const auto answer = promptAnswer();
    if (answer == PromptAnswer::error) {
      Error error{UNErrorDomain, 1, {}};
      error.userInfo.set(NSLocalizedDescriptionKey,
                         "Notifications are not allowed for this application");
      completion(false, error);
      return;
    }
    UNAuthorizationStatus next;
    if (provisional && status == UNAuthorizationStatus::notDetermined) {
      next = UNAuthorizationStatus::provisional;  // quiet delivery needs no prompt
    } else {
      next = answer == PromptAnswer::grant ? UNAuthorizationStatus::authorized
                                           : UNAuthorizationStatus::denied;
    }
    store().set(Value(static_cast<long long>(next)), kStatusKey);
    completion(allows(next), std::nullopt);
  });
}

void UNUserNotificationCenter::removeAllDeliveredNotifications() {
  std::lock_guard lock(gMutex);
  store().removeObject(kDeliveredKey);
}

void UNUserNotificationCenter::removeAllPendingNotificationRequests() {
  std::lock_guard lock(gMutex);
  store().removeObject(kPendingKey);
}

std::vector<std::string> UNUserNotificationCenter::deliveredNotificationIdentifiers() const {
  return identifiers(kDeliveredKey);
}

std::vector<std::string> UNUserNotificationCenter::pendingRequestIdentifiers() const {
  return identifiers(kPendingKey);
}

void UNUserNotificationCenter::setAuthorizationStatus(UNAuthorizationStatus status) {
  store().set(Value(static_cast<long long>(status)), kStatusKey);
}

void UNUserNotificationCenter::setTimeSensitiveSetting(UNNotificationSetting setting) {
  store().set(Value(static_cast<long long>(setting)), kTimeSensitiveKey);
}

void UNUserNotificationCenter::setPromptAnswer(std::optional<PromptAnswer> answer) {
  std::lock_guard lock(gMutex);
  gPromptAnswer = answer;
}

void UNUserNotificationCenter::addDeliveredNotification(const std::string& identifier,
                                                        Dictionary content) {
  add(kDeliveredKey, identifier, std::move(content));
}

void UNUserNotificationCenter::addPendingRequest(const std::string& identifier,
                                                 Dictionary content) {
  add(kPendingKey, identifier, std::move(content));
}

}  // namespace platform
