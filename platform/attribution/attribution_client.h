// The attribution client: measures uninstalls through the device token.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "platform/foundation/value.h"

namespace platform {

// An outside component linked into the push kit's deliverable. Implementations must be safe
// from any thread.
class AttributionClient {
 public:
  virtual ~AttributionClient() = default;

  // Registers the device token for uninstall measurement.
  virtual void registerUninstall(const Data& deviceToken) = 0;
  // Switches uninstall measurement to its sandbox (debug builds) or back.
  virtual void setUseUninstallSandbox(bool useSandbox) = 0;

  // The client in use: the one installed with setShared(), else the default client.
  static std::shared_ptr<AttributionClient> shared();
  // Installs `client` for the process (tests, hosts); nullptr goes back to the default client.
  static void setShared(std::shared_ptr<AttributionClient> client);
};

// The client of this machine: it keeps what it was given (there is no measurement service to
// reach) and reports it back. Safe from any thread.
class DefaultAttributionClient final : public AttributionClient {
 public:
  void registerUninstall(const Data& deviceToken) override;
  void setUseUninstallSandbox(bool useSandbox) override;

  // The last registered device token, or nothing.
  std::optional<Data> registeredToken() const;
  bool usesUninstallSandbox() const;

 private:
  mutable std::mutex mutex_;  // guards the fields below
  std::optional<Data> token_;
  bool sandbox_ = false;
};

}  // namespace platform
