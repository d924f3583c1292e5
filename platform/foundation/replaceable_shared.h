// A process-wide instance that tests and hosts may replace: what the outside components' shared()
// and setShared() are made of.
#pragma once

#include <memory>
#include <mutex>

namespace platform {

// Holds the instance of `Interface` in use: the one installed with set(), else a `Default` made
// on first use (and made again after set(nullptr)). Safe from any thread; an instance handed out
// stays alive while its holder keeps it, also after it has been replaced. Keep one for the
// process, never destroyed, so callers at exit still find it.
template <class Interface, class Default>
class ReplaceableShared {
 public:
  // The installed instance, or the default one.
  std::shared_ptr<Interface> get() {
    std::lock_guard lock(mutex_);
    if (!instance_) instance_ = std::make_shared<Default>();
    return instance_;
  }
  // Installs `instance` for the process; nullptr goes back to the default.
  void set(std::shared_ptr<Interface> instance) {
    std::lock_guard lock(mutex_);
    instance_ = std::move(instance);
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<Interface> instance_;  // guarded by mutex_
};

}  // namespace platform
