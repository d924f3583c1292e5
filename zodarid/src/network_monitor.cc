/*
 * Tracks the device's connection kind from the platform path monitor and publishes each change.
 * make() wires the path monitor's update handler to handlePath() through a weak pointer, and
 * start() runs updates on the main queue. handlePath() maps a path to Wi-Fi, a cellular generation
 * or no network. updateStatus() stores that status under status_'s lock and, only when it differs,
 * sends the old and new status through statusPublisher_ on a later main-queue turn. A path that
 * yields no status leaves the stored one as it is.
 */
#include "OrvantaZodaRid/network_monitor.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <iterator>
#include <random>
#include <string_view>

#include "network_monitor_internal.h"
#include "platform/dispatch/dispatch_queue.h"

namespace zodarid {

namespace {

using platform::NWInterface;
using platform::NWPath;

// A uniformly random number below `bound` (> 0) from the system's random source.
std::uint64_t randomBelow(std::uint64_t bound) {
  // Rejection keeps the draw uniform: values past the last whole multiple of `bound` are redrawn.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
  while (true) {
    std::uint64_t draw = 0;
    // A short read counts as a failure: EINTR retries, and any other failure or short read falls
    // back to two 32-bit random_device draws joined into 64 bits.
    const ssize_t n = ::getrandom(&draw, sizeof draw, 0);
    if (n != static_cast<ssize_t>(sizeof draw)) {
      if (n < 0 && errno == EINTR) continue;
      draw = (static_cast<std::uint64_t>(std::random_device{}()) << 32) | std::random_device{}();
    }
    // With bound 3, UINT64_MAX is itself a multiple of 3, so limit is UINT64_MAX and only that one
    // value is redrawn; every other draw maps evenly onto 0, 1 and 2.
    if (draw < limit) return draw % bound;
  }
}

// Maps a radio-access-technology name to a generation by exact match. NR and NR NSA count as 5G,
// LTE as 4G; any unlisted name gives nullopt, and the stored status then stays unchanged.
std::optional<NetworkStatus> statusForTechnology(std::string_view technology) {
  using namespace platform;
  if (technology == CTRadioAccessTechnologyNR || technology == CTRadioAccessTechnologyNRNSA) {
    return NetworkStatus::cellular5G;
  }
  if (technology == CTRadioAccessTechnologyLTE) return NetworkStatus::cellular4G;
  for (const char* third :
       {CTRadioAccessTechnologyeHRPD, CTRadioAccessTechnologyHSDPA, CTRadioAccessTechnologyHSUPA,
        CTRadioAccessTechnologyWCDMA, CTRadioAccessTechnologyCDMAEVDORev0,
        CTRadioAccessTechnologyCDMAEVDORevA, CTRadioAccessTechnologyCDMAEVDORevB}) {
    if (technology == third) return NetworkStatus::cellular3G;
  }
  for (const char* second :
       {CTRadioAccessTechnologyGPRS, CTRadioAccessTechnologyEdge, CTRadioAccessTechnologyCDMA1x}) {
    if (technology == second) return NetworkStatus::cellular2G;
  }
  return std::nullopt;
}

}  // namespace

NetworkMonitor& NetworkMonitor::shared() {
  // Made once, never destroyed: path updates and events may still be queued at exit.
  static const std::shared_ptr<NetworkMonitor>* const owner =
      new std::shared_ptr<NetworkMonitor>(make());
  // The static's initialisation runs once even when several threads make their first call at the
  // same moment.
  return **owner;
}

std::shared_ptr<NetworkMonitor> NetworkMonitor::make() {
  std::shared_ptr<NetworkMonitor> monitor(new NetworkMonitor);
  // weakSelf_ is set before any path update can reach updateStatus(), which captures it for the
  // published event.
  monitor->weakSelf_ = monitor;
  // The handler holds only a weak pointer, so the monitor's own reachability_ does not keep it
  // alive; updates arriving after it is gone are dropped.
  monitor->reachability_.setPathUpdateHandler(
      [weak = std::weak_ptr<NetworkMonitor>(monitor)](const NWPath& path) {
        if (auto self = weak.lock()) self->handlePath(path);
      });
  return monitor;
}

// Cancelling on destruction stops further path updates for this monitor.
NetworkMonitor::~NetworkMonitor() { reachability_.cancel(); }

void NetworkMonitor::start() { reachability_.start(platform::DispatchQueue::main()); }

void NetworkMonitor::stop() { reachability_.cancel(); }

NetworkStatus NetworkMonitor::status() const { return status_.read(); }

void NetworkMonitor::handlePath(const NWPath& path) {
  std::optional<NetworkStatus> newStatus;
  switch (path.status) {
    case NWPath::Status::satisfied:
      // Wi-Fi or wired Ethernet is reported as wifi even when cellular is in use too. A satisfied
      // path on any other interface type gives no status and changes nothing.
      if (path.usesInterfaceType(NWInterface::InterfaceType::wifi) ||
          path.usesInterfaceType(NWInterface::InterfaceType::wiredEthernet)) {
        newStatus = NetworkStatus::wifi;
      } else if (path.usesInterfaceType(NWInterface::InterfaceType::cellular)) {
        newStatus = cellularStatus();
      }
      break;
    case NWPath::Status::unsatisfied:
    case NWPath::Status::requiresConnection:
    default:  // and any status the platform adds later
      newStatus = NetworkStatus::unavailable;
      break;
  }
  if (newStatus) updateStatus(*newStatus);
}

std::optional<NetworkStatus> NetworkMonitor::cellularStatus() const {
  const auto technologies = info_.serviceCurrentRadioAccessTechnology();
  // With no service information there is no status. With several services, one entry is picked
  // uniformly at random, so two calls may report different generations.
  if (!technologies || technologies->empty()) return std::nullopt;
  auto entry = technologies->begin();
  std::advance(entry, static_cast<std::ptrdiff_t>(randomBelow(technologies->size())));
  return statusForTechnology(entry->second);
}

void NetworkMonitor::updateStatus(NetworkStatus newStatus) {
  // The closure returns the previous value only on a real change, so repeating the same status
  // neither stores nor publishes anything.
  const std::optional<NetworkStatus> oldStatus =
      status_.write([&](NetworkStatus& stored) -> std::optional<NetworkStatus> {
        if (stored == newStatus) return std::nullopt;
        return std::exchange(stored, newStatus);
      });
  if (!oldStatus) return;
  // Published after the lock is released, one main-queue turn later.
  platform::DispatchQueue::main().async(
      [weak = weakSelf_, change = NetworkStatusChange(*oldStatus, newStatus)] {
        if (auto self = weak.lock()) self->statusPublisher_.send(change);
      });
}

namespace internal {

std::shared_ptr<NetworkMonitor> makeNetworkMonitor() { return NetworkMonitor::make(); }

}  // namespace internal

}  // namespace zodarid
