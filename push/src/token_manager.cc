/*
 * Keeps the device's push registration fields (token, luid, locale and versions) and registers
 * them with the push backend or deregisters them from it. tokenCache_ is a lazily loaded copy of
 * the persisted fields, guarded by mutex_. Triggers such as an APNS token, a luid update or the
 * push toggle update the cache and call reportToken. reportToken compares the persisted fields
 * with a freshly built current set, and posts only on a change or after a registration that was
 * never confirmed. registrationSequence_ lets only the newest registration's reply mark success,
 * and deleteToken clears the messaging token and deregisters the luid.
 */
#include "OrvantaPushKit/token_manager.h"

#include <vector>

#include "OrvantaPushKit/live_activity_attributes.h"
#include "OrvantaPushKit/locale_utility.h"
#include "OrvantaPushKit/ov_push_logger.h"
#include "OrvantaPushKit/ov_push_persistent_data.h"
#include "OrvantaPushKit/ov_push_request.h"
#include "OrvantaPushKit/push_events.h"
#include "platform/attribution/attribution_client.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/current_locale.h"
#include "platform/foundation/description.h"
#include "platform/foundation/environment.h"
#include "platform/messaging/messaging_client.h"
#include "platform/usernotifications/notification_center.h"

namespace pushkit {

namespace {

using Data = OVPushPersistentData;

constexpr const char* kRegisterPath = "velmar/v1/token_register";
constexpr const char* kDeregisterPath = "velmar/v1/token_deregister";
constexpr const char* kLiveActivityPath = "velmar/v1/live_activity_token_register";

void log(std::string message) {
  OVPushLogger::addLog([&] { return std::move(message); });
}

// Only string values count, and any other type is treated as missing.
std::optional<std::string> text(const platform::Dictionary& fields, std::string_view name) {
  const platform::Value* value = fields.find(name);
  return value && value->asString() ? std::optional<std::string>(*value->asString()) : std::nullopt;
}

// Builds one line per field in kAllTokenFields order and shows a missing value as "null", for
// example "    token - old: null new: abc".
std::string diffText(const platform::Dictionary& stored, const platform::Dictionary& current) {
  std::string out = "{\n";
  bool first = true;
  for (TokenField field : kAllTokenFields) {
    if (!first) out += '\n';
    first = false;
    const std::string_view name = fieldName(field);
    out += "    " + std::string(name) + " - old: " + text(stored, name).value_or("null") +
           " new: " + text(current, name).value_or("null");
  }
  out += "\n}";
  return out;
}

}  // namespace

std::string_view fieldName(TokenField field) {
  switch (field) {
    case TokenField::osVersion:
      return "os_version";
    case TokenField::token:
      return "token";
    case TokenField::luid:
      return "luid";
    case TokenField::country:
      return "country";
    case TokenField::timezone:
      return "timezone";
    case TokenField::sdkVersion:
      return "sdk_version";
    case TokenField::appVersion:
      return "app_version";
    case TokenField::lan:
      return "lan";
    case TokenField::platform:
      return "platform";
  }
  // This is reached only for a value outside the listed enumerators.
  return "";
}

TokenManager& TokenManager::shared() {
  // The owning shared_ptr is never freed, so the instance lasts for the whole process and
  // weak_from_this works on it.
  static auto* manager = new std::shared_ptr<TokenManager>(make());
  return **manager;
}

std::shared_ptr<TokenManager> TokenManager::make() {
  return std::shared_ptr<TokenManager>(new TokenManager);
}

// ---- building blocks ----

void TokenManager::loadLocked() {
  mutex_.assertHeld();
  // Persisted fields are read only once, and later calls use the cache.
  if (loaded_) return;
  tokenCache_ = storedTokenFields();
  loaded_ = true;
}

platform::Dictionary TokenManager::currentLocked() {
  mutex_.assertHeld();
  loadLocked();
  auto token = text(tokenCache_, "token");
  auto luid = text(tokenCache_, "luid");
  // Without both a token and a luid the result is empty, which reportToken treats as missing key
  // fields. The other fields are read from the device on every call rather than from the cache.
  if (!token || !luid) return {};
  const platform::Bundle& bundle = platform::Bundle::main();
  const platform::Value* appVersion = bundle.object("CFBundleShortVersionString");
  const auto languages = bundle.preferredLocalizations();
  return {{"os_version", platform::DeviceProfile::current().systemVersion},
          {"token", *token},
          {"luid", *luid},
          {"country", LocaleUtility::countryCode()},
          {"timezone", platform::CurrentLocale::timeZoneIdentifier()},
          {"sdk_version", kSDKVersion},
          {"app_version", appVersion && appVersion->asString() ? *appVersion->asString() : ""},
          {"lan", languages.empty() ? "" : languages.front()},
          {"platform", "ios"}};
}

void TokenManager::saveLocked(const platform::Dictionary& current) {
  mutex_.assertHeld();
  loadLocked();
  // Current values are merged into the cache, and the whole cache is then persisted.
  for (const auto& [name, value] : current) tokenCache_.set(name, value);
  Data::setTokenFields(tokenCache_);
}

platform::Dictionary TokenManager::currentTokenFields() {
  std::lock_guard lock(mutex_);
  return currentLocked();
}

// This reads persisted data directly and bypasses the cache. A freshly fetched token therefore
// stays in the cache only until saveLocked runs, which is how reportToken sees a change.
platform::Dictionary TokenManager::storedTokenFields() { return Data::tokenFields(); }

std::optional<std::string> TokenManager::storedTokenField(TokenField field) {
  return text(storedTokenFields(), fieldName(field));
}

void TokenManager::saveTokenFields() {
  std::lock_guard lock(mutex_);
  saveLocked(currentLocked());
}

void TokenManager::removeCachedToken() {
  std::lock_guard lock(mutex_);
  loadLocked();
  // Until a new token is fetched, currentLocked then returns empty.
  tokenCache_.erase("token");
  Data::setTokenFields(tokenCache_);
}

void TokenManager::removeDeregisteredToken(const std::optional<std::string>& token) {
  std::lock_guard lock(mutex_);
  loadLocked();
  // A token fetched since the deregistration was sent belongs to a later registration.
  if (text(tokenCache_, "token") != token) return;
  tokenCache_.erase("token");
  Data::setTokenFields(tokenCache_);
}

std::string TokenManager::tokenFieldDiff() {
  std::lock_guard lock(mutex_);
  return diffText(storedTokenFields(), currentLocked());
}

platform::Dictionary TokenManager::tokenCache() {
  std::lock_guard lock(mutex_);
  loadLocked();
  return tokenCache_;
}

// ---- triggers ----

void TokenManager::registerAPNSToken(const std::optional<platform::Data>& deviceToken) {
  log("[Token] 注册APNS Token: " +
      (deviceToken ? platform::description(platform::Value(*deviceToken)) : "null APNS Token"));
  auto messaging = platform::MessagingClient::shared();
  if (deviceToken) {
    messaging->setAPNSToken(deviceToken);
    log("[Uninstall] Device token handed to the attribution client for uninstall measurement");
    platform::AttributionClient::shared()->registerUninstall(*deviceToken);
  } else {
    messaging->setAPNSToken(std::nullopt);
  }
  // This runs even for a null token, and then stops at the APNS check because the messaging client
  // has none.
  fetchRegistrationToken();
}

void TokenManager::fetchRegistrationToken() {
  // A fetch needs either push permission or enabled live activities.
  if (!Data::isSettingsPermissionsOn() && !isLiveActivityEnabled()) return;
  auto messaging = platform::MessagingClient::shared();
  if (!messaging->apnsToken()) return;
  std::weak_ptr<TokenManager> weakSelf = weak_from_this();
  messaging->token(
      [weakSelf](std::optional<std::string> token, std::optional<platform::Error> error) {
        auto self = weakSelf.lock();
        if (!self) return;
        if (!token) {
          log("[Token] Registration token fetch failed: " +
              (error ? error->localizedDescription() : std::string("no token and no error")));
          return;
        }
        log("[Token] Registration token fetched: " + *token);
        log("[Token] 更新CurrentValue - token = " + *token);
        {
          std::lock_guard lock(self->mutex_);
          self->loadLocked();
          // The token goes into the cache only. Persisting it is left to reportToken, which
          // compares it with the stored fields.
          self->tokenCache_.set("token", *token);
        }
        // This is called after the lock is released, because reportToken takes mutex_ itself.
        self->reportToken();
      });
}

void TokenManager::updateLUID(const std::optional<std::string>& luid) {
  // A null luid is ignored, and the cached luid is kept.
  if (!luid) return;
  log("[Token] 更新CurrentValue - luid = " + *luid);
  {
    std::lock_guard lock(mutex_);
    loadLocked();
    tokenCache_.set("luid", *luid);
  }
  if (Data::isSettingsPermissionsOn()) {
    reportToken();
    return;
  }
  // With push off, a luid that differs from the persisted one triggers a deletion, unless the last
  // deletion was confirmed.
  auto saved = storedTokenField(TokenField::luid);
  if (saved && *saved == *luid) return;
  if (!Data::boolValue(Data::kIsLastDeleteSuccess)) deleteToken();
}

void TokenManager::reportToken() {
  if (!Data::isSettingsPermissionsOn()) {
    log("[Token] ReportToken 当前`isPushEnabled` = false");
    return;
  }
  std::vector<std::string> lines;
  platform::Dictionary current;
  bool send = false;
  std::uint64_t sequence = 0;
  {
    // Decide, save and clear the success flag as one step, so two triggers on two threads
    // cannot both decide on the same stale state.
    std::lock_guard lock(mutex_);
    const platform::Dictionary stored = storedTokenFields();
    current = currentLocked();
    const bool logging = OVPushLogger::isEnabled();  // the diff is built only for a log line
    auto diff = [&] { return logging ? diffText(stored, current) : std::string(); };
    // An empty current set means the token or the luid is absent.
    const bool missing = current.empty();
    if (stored == current) {
      if (logging) lines.push_back("[Token] ReportToken 当前的token没有发生变化\n" + diff());
      if (missing) {
        if (logging) lines.push_back("[Token] ReportToken 缺少关键参数\n" + diff());
      } else {
        // Unchanged fields are sent again only when the last registration was never confirmed.
        send = !Data::boolValue(Data::kIsLastRegisterSuccess);
      }
    } else {
      if (logging) lines.push_back("[Token] ReportToken 当前的token发生变化\n" + diff());
      if (missing) {
        if (logging) lines.push_back("[Token] ReportToken 缺少关键参数\n" + diff());
      } else {
        send = true;
      }
    }
    if (send) {
      // The success flag is cleared before the fields are saved, and they are saved only once it
      // is: a process that dies (or a disk that fills up) between the two writes then leaves the
      // old fields, which differ from the current ones, rather than new fields that look
      // registered, and the next trigger sends them again.
      if (Data::setBool(false, Data::kIsLastRegisterSuccess)) saveLocked(current);
      // The sequence number identifies this registration for its reply.
      sequence = ++registrationSequence_;
    }
  }
  // Logging happens after the lock is released.
  for (auto& line : lines) log(std::move(line));
  if (!send) return;

  std::weak_ptr<TokenManager> weakSelf = weak_from_this();
  OVPushRequest::post(
      kRegisterPath, current,
      [weakSelf, sequence](std::optional<platform::Dictionary>, std::int64_t code,
                           std::optional<platform::Error> error) {
        // A nonzero code leaves the flag false, so the next trigger sends again.
        if (code != 0) {
          log("[Token] ReportToken failure: " +
              (error ? error->localizedDescription() : "code = " + std::to_string(code)) + "!");
          return;
        }
        log("[Token] ReportToken success!");
        auto self = weakSelf.lock();
        // If the manager is gone, the success is not recorded.
        if (!self) return;
        std::lock_guard lock(self->mutex_);
        // A later registration is in flight: its reply decides.
        if (sequence == self->registrationSequence_) {
          Data::setBool(true, Data::kIsLastRegisterSuccess);
        }
      });
}

void TokenManager::deleteToken() {
  // Nothing is deleted while live activities are enabled.
  if (isLiveActivityEnabled()) {
    log("[Token] DeleteToken 当前`isLiveActivityEnabled` = true，跳过解绑");
    return;
  }
  // The flag is cleared before the request and set only in the success callback, and updateLUID
  // reads it.
  Data::setBool(false, Data::kIsLastDeleteSuccess);
  platform::MessagingClient::shared()->deleteToken([](std::optional<platform::Error> error) {
    if (error) {
      log("[Token] DeleteToken failure: " + error->localizedDescription() + "!");
      return;
    }
    Data::setBool(true, Data::kIsLastDeleteSuccess);
    log("[Token] DeleteToken success!");
  });

  std::optional<std::string> luid, token;
  {
    std::lock_guard lock(mutex_);
    loadLocked();
    luid = text(tokenCache_, "luid");
    token = text(tokenCache_, "token");
  }
  // Without a luid no deregistration is posted, although the messaging token deletion has already
  // been requested.
  if (!luid) return;
  std::weak_ptr<TokenManager> weakSelf = weak_from_this();
  // The token is captured at send time, so removeDeregisteredToken removes it only if it is still
  // the cached one.
  OVPushRequest::post(kDeregisterPath, {{"luid", *luid}},
                      [weakSelf, token](std::optional<platform::Dictionary>, std::int64_t,
                                        std::optional<platform::Error> error) {
                        // Only the error is checked here, and the reply code is ignored.
                        if (error) {
                          log("[Token] Unreigster failure: " + error->description() + "!");
                          return;
                        }
                        log("[Token] Unreigster success!");
                        if (auto self = weakSelf.lock()) self->removeDeregisteredToken(token);
                      });
}

void TokenManager::setPushEnabled(bool enabled) {
  Data::setIsSettingsPermissionsOn(enabled);
  // This branches on the persisted value as read back, not on enabled itself.
  if (Data::isSettingsPermissionsOn()) {
    fetchRegistrationToken();
  } else {
    deleteToken();
  }
  // Delivered and pending local notifications are removed only when push is disabled.
  if (!enabled) {
    log("removeAllLocalPush");
    auto& center = platform::UNUserNotificationCenter::current();
    center.removeAllDeliveredNotifications();
    center.removeAllPendingNotificationRequests();
  }
}

void TokenManager::registerLiveActivityToken(const std::string& token) {
  // When live activities are disabled, no request is made.
  if (!isLiveActivityEnabled()) {
    log("[Token] pushToStartToken register failure! ActivityAuthorizationInfo.areActivitiesEnabled "
        "= false ");
    return;
  }
  std::optional<std::string> luid;
  {
    std::lock_guard lock(mutex_);
    loadLocked();
    luid = text(tokenCache_, "luid");
  }
  if (!luid) {
    log("[Token] pushToStartToken register failure! luid = nil ");
    return;
  }
  log("[Token] 注册 pushToStartToken: " + token);
  // The request carries the luid, the token and the attribute type name of LiveActivityAttributes.
  OVPushRequest::post(
      kLiveActivityPath,
      {{"luid", *luid},
       {"activity_token", token},
       {"attribute_type", LiveActivityAttributes::typeName}},
      [token](std::optional<platform::Dictionary>, std::int64_t,
              std::optional<platform::Error> error) {
        if (error) {
          log("[Token] pushToStartToken register failure: " + error->description() + "!");
          return;
        }
        log("[Token] pushToStartToken register success: " + token);
      });
}

}  // namespace pushkit
