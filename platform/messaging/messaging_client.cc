#include "platform/messaging/messaging_client.h"

#include <mutex>

#include "platform/crypto/md5.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/user_defaults.h"

namespace platform {

namespace {

std::mutex gSharedMutex;
std::shared_ptr<MessagingClient>& installed() {
  static auto* client = new std::shared_ptr<MessagingClient>;
  return *client;
}

UserDefaults& clientStore() {
  return UserDefaults::suite(FileManager::defaultManager().applicationDirectory() / "Library" /
                             "Messaging" / "client.sqlite");
}

constexpr const char* kGenerationKey = "generation";
// Makes each deletion's read and write of the generation one step, so deletions running at once
// on the global queue each advance it.
std::mutex gGenerationMutex;

}  // namespace

std::shared_ptr<MessagingClient> MessagingClient::shared() {
  std::lock_guard lock(gSharedMutex);
  if (!installed()) installed() = std::make_shared<DefaultMessagingClient>();
  return installed();
}

void MessagingClient::setShared(std::shared_ptr<MessagingClient> client) {
  std::lock_guard lock(gSharedMutex);
  installed() = std::move(client);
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
  auto deviceToken = apnsToken();
  DispatchQueue::global().async([deviceToken, completion = std::move(completion)] {
    if (!deviceToken) {
      Error error{"com.orvanta.messaging", 505, {}};
      error.userInfo.set(NSLocalizedDescriptionKey,
                         "No device token was set before the registration token was fetched.");
      completion(std::nullopt, error);
      return;
    }
    const auto generation = clientStore().integerForKey(kGenerationKey);
    std::string seed = Bundle::main().bundleIdentifier() + "\n" + std::to_string(generation) + "\n";
    seed.append(deviceToken->begin(), deviceToken->end());
    const auto first = Insecure::MD5::hash(seed);
    const auto second = Insecure::MD5::hash(seed + "\n");
    completion(
        Insecure::MD5::hexString(first).substr(0, 22) + ":" + Insecure::MD5::hexString(second),
        std::nullopt);
  });
}

void DefaultMessagingClient::deleteToken(DeleteCompletion completion) {
  DispatchQueue::global().async([completion = std::move(completion)] {
    {
      std::lock_guard lock(gGenerationMutex);
      auto& store = clientStore();
      store.set(Value(static_cast<long long>(store.integerForKey(kGenerationKey) + 1)),
                kGenerationKey);
    }
    completion(std::nullopt);
  });
}

}  // namespace platform
