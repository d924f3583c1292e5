// What feeds a path monitor: the kernel's routing tables, or a test.
#pragma once

#include <functional>
#include <memory>

#include "platform/network/nw_path.h"

namespace platform {

// A source of network paths for one NWPathMonitor. start() and stop() are called once each, in
// that order, from any thread but never from inside `update`.
class NWPathSource {
 public:
  virtual ~NWPathSource() = default;
  // Begins watching: calls `update` with the current path and then with each path that differs
  // from the last one, from a thread of the source's choosing, one call at a time.
  virtual void start(std::function<void(const NWPath&)> update) = 0;
  // Stops watching; once this returns, `update` is not running and is never called again.
  virtual void stop() = 0;
};

using NWPathSourceFactory = std::function<std::unique_ptr<NWPathSource>()>;

}  // namespace platform
