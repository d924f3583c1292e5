// A path source that tests feed by hand.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/network/nw_path_source.h"

namespace platform::testing {

// The test's end of a ManualPathSource: send() hands a path to the monitor that started the
// source. Safe from any thread.
class PathFeed {
 public:
  // Hands `path` to the started, not yet stopped source; returns whether one took it.
  bool send(const NWPath& path) {
    std::lock_guard lock(mutex_);
    if (!update_) return false;
    update_(path);
    return true;
  }
  bool started() const {
    std::lock_guard lock(mutex_);
    return startCount_ > 0;
  }
  bool stopped() const {
    std::lock_guard lock(mutex_);
    return stopCount_ > 0;
  }

 private:
  friend class ManualPathSource;
  mutable std::mutex mutex_;
  std::function<void(const NWPath&)> update_;
  int startCount_ = 0;
  int stopCount_ = 0;
};

// A source whose paths come from its feed, never from the kernel.
class ManualPathSource final : public NWPathSource {
 public:
  explicit ManualPathSource(std::shared_ptr<PathFeed> feed) : feed_(std::move(feed)) {}
  void start(std::function<void(const NWPath&)> update) override {
    std::lock_guard lock(feed_->mutex_);
    feed_->update_ = std::move(update);
    ++feed_->startCount_;
  }
  void stop() override {
    std::lock_guard lock(feed_->mutex_);
    feed_->update_ = nullptr;
    ++feed_->stopCount_;
  }

 private:
  std::shared_ptr<PathFeed> feed_;
};

// Path shorthands for tests.
inline NWPath satisfiedPath(NWInterface::InterfaceType type, std::string name = "if0") {
  return NWPath{NWPath::Status::satisfied, {NWInterface{std::move(name), type, 2}}};
}
inline NWPath unsatisfiedPath() { return NWPath{NWPath::Status::unsatisfied, {}}; }

}  // namespace platform::testing
