/*
 * Keeps a logger's configuration and bridge in one immutable Settings snapshot held by a shared
 * pointer. Readers copy that pointer under snapshotLock_; each change takes changeLock_, builds a
 * new snapshot from the current one and publishes it. Publishing also copies the enable flag and
 * minimum level into atomics, which can be checked without any lock. log does nothing at this
 * level.
 */
#include "OrvantaZodaRid/base_logger.h"

#include <utility>

namespace zodarid {

BaseLogger::BaseLogger(LogConfig config)
    : enable_(config.enable), minimumLevel_(rawValue(config.logLevel)) {
  settings_ = std::make_shared<const Settings>(Settings{std::move(config), nullptr});
}

BaseLogger::~BaseLogger() = default;

Bridge BaseLogger::bridge() const { return settings()->bridge; }

void BaseLogger::setBridge(Bridge bridge) {
  // changeLock_ makes each read-modify-write whole, so a concurrent setConfig cannot lose this
  // bridge, nor this call lose its config.
  changeLock_.access([&] {
    publish(std::make_shared<const Settings>(Settings{settings()->config, std::move(bridge)}));
  });
}

LogConfig BaseLogger::config() const { return settings()->config; }

void BaseLogger::config(const std::function<void(LogConfig&)>& modifier) {
  changeLock_.access([&] {
    const auto current = settings();
    LogConfig next = current->config;
    modifier(next);
    publish(std::make_shared<const Settings>(Settings{std::move(next), current->bridge}));
  });
}

void BaseLogger::setConfig(LogConfig config) {
  changeLock_.access([&] {
    publish(std::make_shared<const Settings>(Settings{std::move(config), settings()->bridge}));
  });
}

void BaseLogger::log(LogLevel, MessageProducer, std::string_view, std::string_view, unsigned) {}

std::shared_ptr<const BaseLogger::Settings> BaseLogger::settings() const {
  return snapshotLock_.access([&] { return settings_; });
}

void BaseLogger::publish(std::shared_ptr<const Settings> next) {
  // The atomics change before the snapshot is swapped, so for a moment a reader can see the new
  // flag and level alongside the old settings.
  enable_.store(next->config.enable, std::memory_order_relaxed);
  minimumLevel_.store(rawValue(next->config.logLevel), std::memory_order_relaxed);
  // The old snapshot is let go after the lock is released: its bridge may run any destructor.
  snapshotLock_.access([&] { settings_.swap(next); });
}

}  // namespace zodarid
