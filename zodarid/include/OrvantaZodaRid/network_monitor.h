// The shared network status monitor: the current status and a publisher of its changes.
#pragma once

#include <memory>

#include "OrvantaZodaRid/lock.h"
#include "OrvantaZodaRid/network_status.h"
#include "platform/combine/passthrough_subject.h"
#include "platform/network/nw_path_monitor.h"
#include "platform/network/telephony_network_info.h"

namespace zodarid {

class NetworkMonitor;
namespace internal {
std::shared_ptr<NetworkMonitor> makeNetworkMonitor();
}  // namespace internal

// Watches the device's network path on the main queue and keeps the network status it implies.
// status() may be read from any thread; start(), stop() and statusPublisher() are safe from any
// thread; path updates are handled and change events sent on the main queue, so the main thread
// must pump its run loop.
class NetworkMonitor {
 public:
  // The one monitor, made on first use (safely from any thread). Making it does not start it.
  static NetworkMonitor& shared();

  ~NetworkMonitor();
  NetworkMonitor(const NetworkMonitor&) = delete;
  NetworkMonitor& operator=(const NetworkMonitor&) = delete;

  // Starts watching; path updates arrive on the main queue. A monitor runs once: start() after
  // start() or stop() does nothing.
  void start();
  // Stops watching: no further path update is handled. Also done when the monitor is destroyed.
  void stop();

  // The current status, read under the status lock: unset until a path update yields a status.
  NetworkStatus status() const;

  // Sends each change of the status, old and new, on the main thread one main-queue turn after
  // the path update that caused it (status() already gives the new value), in the order of the
  // updates. Subscribers see only changes sent after they subscribed.
  platform::Publisher<NetworkStatusChange>& statusPublisher() { return statusPublisher_; }

 private:
  friend std::shared_ptr<NetworkMonitor> internal::makeNetworkMonitor();

  NetworkMonitor() = default;
  // Installs the path-update handler, which holds the monitor weakly.
  static std::shared_ptr<NetworkMonitor> make();

  void handlePath(const platform::NWPath& path);
  std::optional<NetworkStatus> cellularStatus() const;
  void updateStatus(NetworkStatus newStatus);

  platform::PassthroughSubject<NetworkStatusChange> statusPublisher_;
  platform::NWPathMonitor reachability_;
  Protected<NetworkStatus> status_{NetworkStatus::unset};
  platform::CTTelephonyNetworkInfo info_;
  std::weak_ptr<NetworkMonitor> weakSelf_;
};

}  // namespace zodarid
