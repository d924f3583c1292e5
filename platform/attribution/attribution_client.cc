#include "platform/attribution/attribution_client.h"

namespace platform {

namespace {

std::mutex gSharedMutex;
std::shared_ptr<AttributionClient>& installed() {
  static auto* client = new std::shared_ptr<AttributionClient>;
  return *client;
}

}  // namespace

std::shared_ptr<AttributionClient> AttributionClient::shared() {
  std::lock_guard lock(gSharedMutex);
  if (!installed()) installed() = std::make_shared<DefaultAttributionClient>();
  return installed();
}

void AttributionClient::setShared(std::shared_ptr<AttributionClient> client) {
  std::lock_guard lock(gSharedMutex);
  installed() = std::move(client);
}

void DefaultAttributionClient::registerUninstall(const Data& deviceToken) {
  std::lock_guard lock(mutex_);
  token_ = deviceToken;
}

void DefaultAttributionClient::setUseUninstallSandbox(bool useSandbox) {
  std::lock_guard lock(mutex_);
  sandbox_ = useSandbox;
}

std::optional<Data> DefaultAttributionClient::registeredToken() const {
  std::lock_guard lock(mutex_);
  return token_;
}

bool DefaultAttributionClient::usesUninstallSandbox() const {
  std::lock_guard lock(mutex_);
  return sandbox_;
}

}  // namespace platform
