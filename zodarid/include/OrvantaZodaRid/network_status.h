// The kinds of network the device can use, and a change from one to another.
#pragma once

#include <optional>
#include <string_view>

namespace zodarid {

// The network the device uses now. Equal and hashed by raw value, as the enumeration itself is.
enum class NetworkStatus {
  wifi,         // "wifi" (wired Ethernet counts as wifi)
  cellular2G,   // "2G"
  cellular3G,   // "3G"
  cellular4G,   // "4G"
  cellular5G,   // "5G"
  unavailable,  // "no_network"
  unset,        // "unset": before the first path update
};

// The status's raw value.
std::string_view rawValue(NetworkStatus status);

// The status whose raw value is exactly `raw` (case-sensitive), or nothing for any other text.
std::optional<NetworkStatus> NetworkStatusFromRaw(std::string_view raw);

class NetworkMonitor;

// One change of the network status, old then new. Made only by the monitor; a plain value, safe
// to share between threads.
class NetworkStatusChange {
 public:
  NetworkStatus oldStatus() const { return oldStatus_; }
  NetworkStatus newStatus() const { return newStatus_; }

 private:
  friend class NetworkMonitor;
  NetworkStatusChange(NetworkStatus oldStatus, NetworkStatus newStatus)
      : oldStatus_(oldStatus), newStatus_(newStatus) {}

  NetworkStatus oldStatus_;
  NetworkStatus newStatus_;
};

}  // namespace zodarid
