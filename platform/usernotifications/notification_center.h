// The app's notification centre: settings, the authorization request, delivered and pending
// notifications.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"
#include "platform/usernotifications/notification_content.h"

namespace platform {

inline constexpr const char* UNErrorDomain = "UNErrorDomain";

// The app's notification authorisation. Newer systems may report values beyond these.
enum class UNAuthorizationStatus : std::int64_t {
  notDetermined = 0,
  denied = 1,
  authorized = 2,
  provisional = 3,
  ephemeral = 4,
};

// The state of one notification setting.
enum class UNNotificationSetting : std::int64_t { notSupported = 0, disabled = 1, enabled = 2 };

// Option bits of an authorization request.
enum UNAuthorizationOptions : std::uint64_t {
  UNAuthorizationOptionBadge = 1u << 0,
  UNAuthorizationOptionSound = 1u << 1,
  UNAuthorizationOptionAlert = 1u << 2,
  UNAuthorizationOptionCarPlay = 1u << 3,
  UNAuthorizationOptionCriticalAlert = 1u << 4,
  UNAuthorizationOptionProvidesAppNotificationSettings = 1u << 5,
  UNAuthorizationOptionProvisional = 1u << 6,
};

// A snapshot of the app's notification settings.
struct UNNotificationSettings {
  UNAuthorizationStatus authorizationStatus = UNAuthorizationStatus::notDetermined;
  UNNotificationSetting timeSensitiveSetting = UNNotificationSetting::notSupported;
};

// The notification centre of the running app. Its state (authorisation, time-sensitive setting,
// delivered notifications and pending requests) lives in an SQLite store in the app's data
// folder (Library/Notifications/center.sqlite), so it outlives the process and another process
// of the same app sees each change. The first answers come from the device profile's raw
// dictionary: "notificationAuthorizationStatus" (integer), "timeSensitiveSetting" (integer) and
// "notificationAuthorizationAnswer" ("grant", "deny" or "error": what the user does at the
// system prompt). Completions run on the global queue, as on the phone (a queue of the
// platform's choosing). The simulator schedules but never fires: a pending request stays
// pending until it is removed. All operations are safe from any thread.
class UNUserNotificationCenter {
 public:
  // The centre of the running app.
  static UNUserNotificationCenter& current();

  // Calls `completion` once, asynchronously, with the current settings.
  void getNotificationSettings(std::function<void(UNNotificationSettings)> completion);

  // Asks the user for the options (UNAuthorizationOptions bits) and calls `completion` once,
  // asynchronously, with whether notifications are allowed and the error when the request
  // failed. The prompt is shown only while the status is not determined (or provisional and
  // the request is not provisional); a provisional request that is not determined is granted
  // quietly. A prompt answered "grant" authorizes, "deny" denies, "error" fails with
  // UNErrorDomain code 1 and changes nothing. Without an answer the user grants.
  void requestAuthorization(std::uint64_t options,
                            std::function<void(bool granted, std::optional<Error>)> completion);

  // Schedules `request`: stores it whole (content and trigger), replacing a pending request with
  // the same identifier, which moves to the end of the list. A request without a trigger is
  // delivered at once instead, as on the phone. The store is written before this returns, in
  // one transaction. `completionHandler`, when given, is called once on the global queue with
  // nothing, or with the error (UNErrorDomain) when the request could not be stored: a user-info
  // value that is not a property-list value, or a store that cannot be written (also logged).
  // Returns the same error, for a caller that needs no completion.
  std::optional<Error> add(const UNNotificationRequest& request,
                           std::function<void(std::optional<Error>)> completionHandler = nullptr);
  // Calls `completionHandler` once, on the global queue, with the pending requests in the
  // centre's order (the order they were added; a replaced request counts from its
  // replacement). An unreadable store gives an empty list (logged).
  void getPendingNotificationRequests(
      std::function<void(std::vector<UNNotificationRequest>)> completionHandler);
  // The same, with the error (UNErrorDomain, the store's reason in NSDebugDescriptionErrorKey)
  // instead of a bare empty list when the store cannot be read. Each request knows the stored
  // version it was read as, for removePendingNotificationRequestsIfUnchanged().
  void getPendingNotificationRequests(
      std::function<void(std::vector<UNNotificationRequest>, std::optional<Error>)>
          completionHandler);
  // Removes the pending requests with these identifiers (unknown ones are ignored), in one
  // transaction, before it returns. Returns the error (UNErrorDomain; also logged) when the
  // store cannot be changed: nothing is removed then.
  std::optional<Error> removePendingNotificationRequests(
      const std::vector<std::string>& identifiers);
  // Removes each of `requests`, as getPendingNotificationRequests() read them, that is still
  // pending as it was read: one replaced since (the same identifier, added again) or removed
  // stays as it is now. In one transaction, before it returns; the result as above. For a
  // caller that decides from what it read: what it did not read is never removed.
  std::optional<Error> removePendingNotificationRequestsIfUnchanged(
      const std::vector<UNNotificationRequest>& requests);

  // Removes every delivered notification of the app.
  void removeAllDeliveredNotifications();
  // Removes every pending notification request of the app; the error as for the removals above.
  std::optional<Error> removeAllPendingNotificationRequests();

  // The identifiers of the delivered notifications and pending requests, in the order they
  // were added (none when the store cannot be read: logged).
  std::vector<std::string> deliveredNotificationIdentifiers() const;
  std::vector<std::string> pendingRequestIdentifiers() const;

  // Simulator controls: what happens outside the app (the user in the Settings app, the system
  // delivering or scheduling a notification, the user at the next prompt).
  enum class PromptAnswer { grant, deny, error };
  void setAuthorizationStatus(UNAuthorizationStatus status);
  void setTimeSensitiveSetting(UNNotificationSetting setting);
  // Overrides the device profile's "notificationAuthorizationAnswer"; nothing goes back to it.
  void setPromptAnswer(std::optional<PromptAnswer> answer);
  // Records a delivered notification described by `content`.
  void addDeliveredNotification(const std::string& identifier, Dictionary content);
  // Observation for tests and hosts: `observer` is called after every add() of a request with a
  // trigger, on the calling thread, with its identifier and the error when it was not stored;
  // nullptr removes it.
  void setPendingAdditionObserver(
      std::function<void(const std::string& identifier, const std::optional<Error>& error)>
          observer);
  // Observation for tests and hosts: `observer` is called after every removal of pending
  // requests (by identifier or if unchanged, also one of none), on the calling thread, with the
  // identifiers of the requests it removed, or the error when the store could not be changed;
  // nullptr removes it.
  void setPendingRemovalObserver(std::function<void(const std::vector<std::string>& removed,
                                                    const std::optional<Error>& error)>
                                     observer);

 private:
  UNUserNotificationCenter() = default;
};

}  // namespace platform
