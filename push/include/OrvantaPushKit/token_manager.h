// Device-token registration with the push backend.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dispatch/unfair_lock.h"
#include "platform/foundation/value.h"

namespace pushkit {

// The nine registered device fields, in the order of the diff and of the registration body.
enum class TokenField {
  osVersion = 0,  // "os_version"
  token,          // "token"
  luid,           // "luid"
  country,        // "country"
  timezone,       // "timezone"
  sdkVersion,     // "sdk_version"
  appVersion,     // "app_version"
  lan,            // "lan"
  platform,       // "platform"
};
inline constexpr TokenField kAllTokenFields[] = {
    TokenField::osVersion,  TokenField::token,    TokenField::luid,
    TokenField::country,    TokenField::timezone, TokenField::sdkVersion,
    TokenField::appVersion, TokenField::lan,      TokenField::platform};

// The field's name as registered ("os_version", "token", ...).
std::string_view fieldName(TokenField field);

// Keeps the push backend informed of where this device can be reached: holds the device fields
// last registered (the token cache), registers them when they change or the last registration
// failed, and deletes the registration when pushes are switched off. Every operation may be
// called from any thread (the host app's, the messaging client's callbacks, the main queue):
// the token cache, the registration decision and the flags are serialised by one lock, which is
// never held while the kit logs, the clients are called or a request is sent. Backend replies
// are handled on the main queue.
class TokenManager : public std::enable_shared_from_this<TokenManager> {
 public:
  // The one manager of the process.
  static TokenManager& shared();
  // A manager of its own (tests); the token cache loads from user defaults on first use.
  static std::shared_ptr<TokenManager> make();

  // Live activities are supported, allowed and the system is new enough; only ever set.
  bool isLiveActivityEnabled() const { return isLiveActivityEnabled_.load(); }
  void setIsLiveActivityEnabled(bool enabled) { isLiveActivityEnabled_.store(enabled); }

  // Hands the device token (or its absence) to the messaging client and, when present, to the
  // attribution client, then fetches the registration token.
  void registerAPNSToken(const std::optional<platform::Data>& deviceToken);
  // Records a new user id (an absent one changes nothing) and registers or deletes as the switch
  // says.
  void updateLUID(const std::optional<std::string>& luid);
  // Asks the messaging client for the registration token and registers with it.
  void fetchRegistrationToken();
  // Registers the current fields when the switch is on, they are complete, and they changed or
  // the last registration did not succeed.
  void reportToken();
  // Deletes the registration token at the client and deregisters the cached user id, unless live
  // activities are enabled.
  void deleteToken();
  // Stores the push switch and acts on it; switching off also removes every delivered and
  // pending notification.
  void setPushEnabled(bool enabled);
  // Registers a push-to-start token (lower-case hexadecimal) for the cached user id.
  void registerLiveActivityToken(const std::string& token);

  // The nine fields computed now, or empty while the cache lacks "token" or "luid".
  platform::Dictionary currentTokenFields();
  // The fields stored in user defaults (empty when absent or malformed), or one of them.
  static platform::Dictionary storedTokenFields();
  static std::optional<std::string> storedTokenField(TokenField field);
  // Merges the current fields into the cache and stores the whole cache.
  void saveTokenFields();
  // Removes "token" from the cache and stores the whole cache.
  void removeCachedToken();
  // "{\n    <field> - old: <stored> new: <current>\n...\n}" over the nine fields.
  std::string tokenFieldDiff();
  // A copy of the in-memory token cache.
  platform::Dictionary tokenCache();

 private:
  TokenManager() = default;

  // With mutex_ held (checked in builds without NDEBUG).
  void loadLocked();
  platform::Dictionary currentLocked();
  void saveLocked(const platform::Dictionary& current);
  // A deregistration's reply: removeCachedToken(), unless the cached token is no longer
  // `token`, the one cached when it was sent.
  void removeDeregisteredToken(const std::optional<std::string>& token);

  std::atomic<bool> isLiveActivityEnabled_{false};
  platform::UnfairMutex mutex_;  // guards everything below, and the registration decision
  bool loaded_ = false;
  platform::Dictionary tokenCache_;
  // Numbers registrations: only the reply to the latest one may mark success.
  std::uint64_t registrationSequence_ = 0;
};

}  // namespace pushkit
