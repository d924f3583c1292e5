/*
 * Keeps one process-wide map from category to logger, guarded by a single unfair lock. Each new
 * logger copies the base configuration when it is made, so setupBaseConfig changes affect only
 * loggers created afterwards. Asking again for a category returns the same instance until it is
 * removed.
 */
#include "OrvantaZodaRid/logger_manager.h"

#include "os_logger_backend.h"

namespace zodarid {

namespace {

// Holds an unfair lock for a scope.
class Hold {
 public:
  explicit Hold(platform::os_unfair_lock& lock) : lock_(lock) {
    platform::os_unfair_lock_lock(&lock_);
  }
  ~Hold() { platform::os_unfair_lock_unlock(&lock_); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  platform::os_unfair_lock& lock_;
};

}  // namespace

LoggerManager& LoggerManager::shared() {
  // Never destroyed: loggers keep working while other statics are destroyed.
  static LoggerManager* instance = new LoggerManager;
  return *instance;
}

void LoggerManager::setupBaseConfig(const std::function<void(LogConfig&)>& modifier) {
  LoggerManager& manager = shared();
  Hold hold(manager.lock_);
  // The modifier runs while the lock is held.
  modifier(manager.config_);
}

std::shared_ptr<BaseLogger> LoggerManager::logger(std::string_view category) {
  LoggerManager& manager = shared();
  Hold hold(manager.lock_);
  if (auto found = manager.loggerMap_.find(category); found != manager.loggerMap_.end()) {
    return found->second;
  }
  LogConfig config = manager.config_;
  // The category is stamped on the copy only; the base configuration keeps its own.
  config.category_ = std::string(category);
  auto made = std::make_shared<OSLoggerBackend>(std::move(config));
  manager.loggerMap_.emplace(std::string(category), made);
  return made;
}

void LoggerManager::removeLogger(std::string_view category) {
  LoggerManager& manager = shared();
  // Declared before `hold`, so it is destroyed after `hold` and the logger's destructor runs with
  // the lock released.
  std::shared_ptr<BaseLogger> removed;  // let go after the lock is released
  Hold hold(manager.lock_);
  if (auto found = manager.loggerMap_.find(category); found != manager.loggerMap_.end()) {
    removed = std::move(found->second);
    manager.loggerMap_.erase(found);
  }
}

}  // namespace zodarid
