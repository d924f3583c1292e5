// Network paths: whether the device can reach the network now, and over which interface.
#pragma once

#include <string>
#include <vector>

namespace platform {

// One network interface a path may use. Plain value; safe to share between threads.
struct NWInterface {
  enum class InterfaceType { other, wifi, cellular, wiredEthernet, loopback };

  std::string name;  // e.g. "wlan0"
  InterfaceType type = InterfaceType::other;
  int index = 0;  // the kernel's interface index

  friend bool operator==(const NWInterface&, const NWInterface&) = default;
};

// The device's route to the network at one moment. Plain value; safe to share between threads.
struct NWPath {
  enum class Status { satisfied, unsatisfied, requiresConnection };

  Status status = Status::unsatisfied;
  // The interfaces with a usable default route, the one the path uses first; empty when the path
  // is not satisfied.
  std::vector<NWInterface> availableInterfaces;

  // Whether the interface the path uses (the first available one) is of `type`.
  bool usesInterfaceType(NWInterface::InterfaceType type) const {
    return !availableInterfaces.empty() && availableInterfaces.front().type == type;
  }

  friend bool operator==(const NWPath&, const NWPath&) = default;
};

// The type's name as the platform prints it ("wifi", "cellular", "wiredEthernet", "loopback",
// "other"), and the status's ("satisfied", "unsatisfied", "requiresConnection", "unknown").
const char* toString(NWInterface::InterfaceType type);
const char* toString(NWPath::Status status);

}  // namespace platform
