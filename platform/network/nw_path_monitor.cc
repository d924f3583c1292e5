#include "platform/network/nw_path_monitor.h"

#include <mutex>
#include <thread>
#include <utility>

#include "platform/network/netlink_path_source.h"

namespace platform {

namespace {

std::mutex gFactoryMutex;
NWPathSourceFactory gFactory;

std::unique_ptr<NWPathSource> makeDefaultSource() {
  {
    std::lock_guard lock(gFactoryMutex);
    if (gFactory) return gFactory();
  }
  return std::make_unique<NetlinkPathSource>();
}

}  // namespace

// Shared between the monitor, its source's thread and the items on the queue, so an item that
// runs after the monitor is gone finds it cancelled.
struct NWPathMonitor::State : std::enable_shared_from_this<State> {
  // Held across the source's start() and stop(), so a cancel() racing a start() waits for it.
  std::mutex lifecycle;
  // Held by an item from its check of `cancelled` until its handler call has returned, so that
  // cancel() can wait for a call that has passed the check.
  std::mutex calling;
  std::mutex mutex;
  std::function<void(const NWPath&)> handler;
  std::unique_ptr<NWPathSource> source;
  DispatchQueue* queue = nullptr;
  std::shared_ptr<DispatchQueue> queueOwner;  // empty for the process-long queues
  bool started = false;
  bool cancelled = false;
  std::thread::id handlerThread;  // the thread in a handler call, if any

  // On the source's thread: one queue item per path.
  void deliver(const NWPath& path) {
    // Posted under the lock, so cancel() cannot release the queue in between.
    std::lock_guard lock(mutex);
    if (cancelled) return;
    queue->async([weak = weak_from_this(), path] {
      if (auto self = weak.lock()) self->call(path);
    });
  }

  // On the queue: the handler with `path`, unless the monitor was cancelled first.
  void call(const NWPath& path) {
    std::lock_guard inCall(calling);
    std::function<void(const NWPath&)> current;
    {
      std::lock_guard lock(mutex);
      if (cancelled || !handler) return;
      current = handler;
      handlerThread = std::this_thread::get_id();
    }
    struct Leave {
      State& state;
      ~Leave() {
        std::lock_guard lock(state.mutex);
        state.handlerThread = {};
      }
    } leave{*this};
    current(path);
  }
};

NWPathMonitor::NWPathMonitor() : NWPathMonitor(nullptr) {}

NWPathMonitor::NWPathMonitor(std::unique_ptr<NWPathSource> source)
    : state_(std::make_shared<State>()) {
  state_->source = std::move(source);
}

NWPathMonitor::~NWPathMonitor() { cancel(); }

void NWPathMonitor::setPathUpdateHandler(std::function<void(const NWPath&)> handler) {
  std::lock_guard lock(state_->mutex);
  state_->handler = std::move(handler);
}

void NWPathMonitor::start(DispatchQueue& queue) {
  std::lock_guard lifecycle(state_->lifecycle);
  NWPathSource* source;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->started || state_->cancelled) return;
    state_->started = true;
    state_->queue = &queue;
    state_->queueOwner = queue.weak_from_this().lock();
    if (!state_->source) state_->source = makeDefaultSource();
    source = state_->source.get();
  }
  source->start([weak = std::weak_ptr<State>(state_)](const NWPath& path) {
    if (auto state = weak.lock()) state->deliver(path);
  });
}

void NWPathMonitor::cancel() {
  bool inHandler;
  {
    std::lock_guard lifecycle(state_->lifecycle);
    std::unique_ptr<NWPathSource> source;
    bool wasStarted = false;
    {
      std::lock_guard lock(state_->mutex);
      inHandler = state_->handlerThread == std::this_thread::get_id();
      if (!state_->cancelled) {
        state_->cancelled = true;
        wasStarted = state_->started;
        source = std::move(state_->source);
        state_->queueOwner.reset();
      }
    }
    if (source && wasStarted) source->stop();
  }
  // A handler call that passed its check before `cancelled` was set finishes before this
  // returns, so none starts afterwards. From inside the handler there is nothing to wait for.
  if (!inHandler) std::lock_guard wait(state_->calling);
}

void NWPathMonitor::setPathSourceFactory(NWPathSourceFactory factory) {
  std::lock_guard lock(gFactoryMutex);
  gFactory = std::move(factory);
}

const char* toString(NWInterface::InterfaceType type) {
  switch (type) {
    case NWInterface::InterfaceType::wifi:
      return "wifi";
    case NWInterface::InterfaceType::cellular:
      return "cellular";
    case NWInterface::InterfaceType::wiredEthernet:
      return "wiredEthernet";
    case NWInterface::InterfaceType::loopback:
      return "loopback";
    case NWInterface::InterfaceType::other:
      break;
  }
  return "other";
}

const char* toString(NWPath::Status status) {
  switch (status) {
    case NWPath::Status::satisfied:
      return "satisfied";
    case NWPath::Status::unsatisfied:
      return "unsatisfied";
    case NWPath::Status::requiresConnection:
      return "requiresConnection";
  }
  return "unknown";
}

}  // namespace platform
