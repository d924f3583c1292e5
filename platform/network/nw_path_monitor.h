// Path monitoring: tells its handler, on a queue, each time the device's network path changes.
#pragma once

#include <functional>
#include <memory>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/network/nw_path.h"
#include "platform/network/nw_path_source.h"

namespace platform {

// Watches the network path over all interfaces. Once started, the handler receives the current
// path and then every change, each as one item on the queue given to start(), in order. A
// monitor runs once: after cancel() it cannot be started again. All members are safe from any
// thread; the handler may cancel the monitor.
class NWPathMonitor {
 public:
  // A monitor over all interfaces, fed by the default source when started: the one the factory
  // of setPathSourceFactory() makes, else the kernel's routing tables (rtnetlink).
  NWPathMonitor();
  // A monitor fed by `source` (tests).
  explicit NWPathMonitor(std::unique_ptr<NWPathSource> source);
  // Cancels the monitor (see cancel()).
  ~NWPathMonitor();
  NWPathMonitor(const NWPathMonitor&) = delete;
  NWPathMonitor& operator=(const NWPathMonitor&) = delete;

  // The handler for path updates, called on the monitor's queue; replaces the previous one.
  void setPathUpdateHandler(std::function<void(const NWPath&)> handler);

  // Starts watching; updates arrive on `queue` (kept alive while the monitor runs). Does nothing
  // when the monitor was started or cancelled before. When the source cannot watch (no netlink
  // socket), it says why in the system log and no update arrives.
  void start(DispatchQueue& queue);

  // Stops watching: once this returns, no handler call starts. A call already running on
  // another thread is waited for; called from inside the handler, it returns at once.
  void cancel();

  // Tests: monitors started from now on take their source from `factory`; nullptr goes back to
  // the kernel's routing tables.
  static void setPathSourceFactory(NWPathSourceFactory factory);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace platform
