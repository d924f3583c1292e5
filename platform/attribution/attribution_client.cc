/*
 * Keeps one replaceable process-wide attribution client, plus a default client that only stores
 * the last device token and the sandbox flag, each under its mutex.
 */
#include "platform/attribution/attribution_client.h"

#include "platform/foundation/replaceable_shared.h"

namespace platform {

namespace {

ReplaceableShared<AttributionClient, DefaultAttributionClient>& sharedClient() {
  // Allocated once and never deleted, so shared() stays usable at exit.
  static auto* client = new ReplaceableShared<AttributionClient, DefaultAttributionClient>;
  return *client;
}

}  // namespace

std::shared_ptr<AttributionClient> AttributionClient::shared() { return sharedClient().get(); }

void AttributionClient::setShared(std::shared_ptr<AttributionClient> client) {
  sharedClient().set(std::move(client));
}

void DefaultAttributionClient::registerUninstall(const Data& deviceToken) {
  std::lock_guard lock(mutex_);
  // Each call replaces the token, so registeredToken() reports only the latest one.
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
