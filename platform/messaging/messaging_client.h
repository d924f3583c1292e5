// The push-messaging client: turns the device token into a registration token for the push
// backend.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"

namespace platform {

// An outside component the push kit imports. Implementations must be safe from any thread;
// completions run once, on a queue of the client's choosing.
class MessagingClient {
 public:
  using TokenCompletion =
      std::function<void(std::optional<std::string> token, std::optional<Error>)>;
  using DeleteCompletion = std::function<void(std::optional<Error>)>;

  virtual ~MessagingClient() = default;

  // Sets the device token, or clears it when given nothing.
  virtual void setAPNSToken(std::optional<Data> deviceToken) = 0;
  // The device token it holds, or nothing.
  virtual std::optional<Data> apnsToken() const = 0;
  // Fetches the registration token: completion(token, nothing) or completion(nothing, error).
  virtual void token(TokenCompletion completion) = 0;
  // Deletes the registration token: completion(nothing) on success, else completion(error).
  virtual void deleteToken(DeleteCompletion completion) = 0;

  // The client in use: the one installed with setShared(), else the default client.
  static std::shared_ptr<MessagingClient> shared();
  // Installs `client` for the process (tests, hosts); nullptr goes back to the default client.
  static void setShared(std::shared_ptr<MessagingClient> client);
};

// The client of this machine: the registration token is derived from the app, the device token
// and a generation that deletion advances (kept in the app's data folder), so it stays the same
// until it is deleted. Fetches and deletions take effect in the order they were asked for (a
// fetch asked for after a deletion gets the new token); completions run on the global queue.
// Fetching without a device token fails with domain "com.orvanta.messaging" code 505. Safe
// from any thread.
class DefaultMessagingClient final : public MessagingClient {
 public:
  void setAPNSToken(std::optional<Data> deviceToken) override;
  std::optional<Data> apnsToken() const override;
  void token(TokenCompletion completion) override;
  void deleteToken(DeleteCompletion completion) override;

 private:
  mutable std::mutex mutex_;  // guards apnsToken_
  std::optional<Data> apnsToken_;
};

}  // namespace platform
