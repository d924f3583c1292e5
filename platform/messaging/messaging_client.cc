/*
 * The default push-messaging client keeps the device token under a mutex and derives a
 * registration token from the bundle identifier, a stored generation counter and that token.
 * Fetches and deletions are queued on one serial queue, where the generation is read or advanced
 * in a per-app store. Each completion is then sent on to the global queue. The process-wide client
 * can be swapped through shared() and setShared(), which go through one holder.
 */
#include "platform/messaging/messaging_client.h"

#include <mutex>

#include "platform/crypto/md5.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/replaceable_shared.h"
#include "platform/foundation/user_defaults.h"

namespace platform {

namespace {

ReplaceableShared<MessagingClient, DefaultMessagingClient>& sharedClient() {
  // Allocated once and never deleted, so the holder is not destroyed at exit and stays usable
  // while other statics are torn down.
  static auto* client = new ReplaceableShared<MessagingClient, DefaultMessagingClient>;
  return *client;
}

UserDefaults& clientStore() {
  return UserDefaults::suite(FileManager::defaultManager().applicationDirectory() / "Library" /
                             "Messaging" / "client.sqlite");
}

constexpr const char* kGenerationKey = "generation";

// Reads and advances the generation one request at a time, in the order they were made, so each
// deletion advances it and a fetch made after a deletion sees the new one. Completions then go
// to the global queue.
DispatchQueue& workQueue() {
  static auto* queue = new std::shared_ptr<DispatchQueue>(
      DispatchQueue::makeSerial("com.orvanta.messaging.generation"));
  return **queue;
}

}  // namespace

std::shared_ptr<MessagingClient> MessagingClient::shared() { return sharedClient().get(); }

void MessagingClient::setShared(std::shared_ptr<MessagingClient> client) {
  sharedClient().set(std::move(client));
}

void DefaultMessagingClient::setAPNSToken(std::optional<Data> deviceToken) {
  std::lock_guard lock(mutex_);
  apnsToken_ = std::move(deviceToken);
}

std::optional<Data> DefaultMessagingClient::apnsToken() const {
  std::lock_guard lock(mutex_);
  return apnsToken_;
}

void DefaultMessagingClient::token(TokenCompletion completion) {
  // The device token is copied under the lock before queuing, so a setAPNSToken made after this
  // call does not change the token this fetch uses.
  auto deviceToken = apnsToken();
  workQueue().async([deviceToken, completion = std::move(completion)] {
    std::optional<std::string> token;
    std::optional<Error> error;
    if (deviceToken) {
      const auto generation = clientStore().integerForKey(kGenerationKey);
      std::string seed =
          Bundle::main().bundleIdentifier() + "\n" + std::to_string(generation) + "\n";
      seed.append(deviceToken->begin(), deviceToken->end());
      const auto first = Insecure::MD5::hash(seed);
      const auto second = Insecure::MD5::hash(seed + "\n");
      // The token is the first 22 hex characters of the first digest, a colon, then the full hex
      // of the digest of the seed plus a newline; the same app, generation and device token always
      // give the same text.
      token =
          Insecure::MD5::hexString(first).substr(0, 22) + ":" + Insecure::MD5::hexString(second);
    } else {
      error = Error{"com.orvanta.messaging", 505, {}};
      error->userInfo.set(NSLocalizedDescriptionKey,
                          "No device token was set before the registration token was fetched.");
    }
    DispatchQueue::global().async([completion, token = std::move(token), error = std::move(error)] {
      completion(token, error);
    });
  });
}

void DefaultMessagingClient::deleteToken(DeleteCompletion completion) {
  workQueue().async([completion = std::move(completion)] {
    auto& store = clientStore();
    // Adds one to whatever the store reports for the key; the next fetch's seed then carries the
    // new number and yields a different token.
    store.set(Value(static_cast<long long>(store.integerForKey(kGenerationKey) + 1)),
              kGenerationKey);
    DispatchQueue::global().async([completion] { completion(std::nullopt); });
  });
}

}  // namespace platform
