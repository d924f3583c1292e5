/*
 * Implements OSLog handles, which read a level from the device profile when made, drop messages of
 * types below it and turn templates with public or private markers into one message. Each kept
 * entry goes first to the capture hook, when one is set, and then to the systemd journal if its
 * socket exists, or else to the LogFileStore queue for system.log under the platform home.
 * Messages from lower layers come in through a sink installed at static initialization and take
 * the same path.
 */
#include "platform/oslog/os_log.h"

#include <sys/stat.h>
#include <syslog.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>

#include "platform/foundation/bundle.h"
#include "platform/foundation/environment.h"
#include "platform/oslog/log_file_store.h"

namespace platform {

namespace {

constexpr const char* kJournalSocket = "/run/systemd/journal/socket";

using Hook = std::function<void(const OSLogEntry&)>;

std::mutex gHookMutex;
std::shared_ptr<const Hook> gHook;        // guarded by gHookMutex
// setCaptureHook sets this after it changes gHook, so with no hook set, write never takes
// gHookMutex.
std::atomic<bool> gHookInstalled{false};  // lets messages skip the mutex without a hook

// Maps each type to a syslog priority, with fault as LOG_CRIT and default_ as LOG_NOTICE; the
// final return covers values outside the enum.
int priority(OSLogType type) {
  switch (type) {
    case OSLogType::fault:
      return LOG_CRIT;
    case OSLogType::error:
      return LOG_ERR;
    case OSLogType::info:
      return LOG_INFO;
    case OSLogType::debug:
      return LOG_DEBUG;
    case OSLogType::default_:
      return LOG_NOTICE;
  }
  return LOG_NOTICE;
}

// sd_journal_send reports success even without a journal, so the socket decides, once per
// process.
bool journalAvailable() {
  static const bool available = [] {
    struct stat info {};
    return ::stat(kJournalSocket, &info) == 0 && S_ISSOCK(info.st_mode);
  }();
  return available;
}

// Never destroyed: the writer thread formats lines until the very end of the process.
const std::string& processName() {
  static const std::string* name = new std::string(programName());
  return *name;
}

// $PLATFORM_HOME/Logs/system.log, made again only when the variables it comes from change.
const std::filesystem::path& logFilePath() {
  struct Cached {
    std::string key;
    std::filesystem::path path;
  };
  // Kept per thread, so no lock is needed; the key is rebuilt from the environment on every call
  // and compared with the stored one.
  thread_local Cached cached;
  // $PLATFORM_HOME decides alone when it is set, as it does in platformHome().
  const char* home = std::getenv("PLATFORM_HOME");
  if (home && *home) {
    if (!cached.path.empty() && cached.key == home) return cached.path;
    cached.key = home;
  } else {
    // With PLATFORM_HOME unset, the key is "\0" + XDG_DATA_HOME + "\0" + HOME, so the pair ("ab",
    // "c") can't match ("a", "bc").
    std::string key;
    for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
      const char* value = std::getenv(name);
      key += '\0';
      key += value ? value : "";
    }
    if (!cached.path.empty() && cached.key == key) return cached.path;
    cached.key = std::move(key);
  }
  // The returned reference stays valid until this thread's next call sees a changed key.
  cached.path = platformHome() / "Logs" / "system.log";
  return cached.path;
}

void writeJournal(const OSLogEntry& entry) {
  // Each field goes through its own %s, so a percent sign in a message is not read as a format;
  // the nullptr ends the list of fields.
  sd_journal_send("MESSAGE=%s", entry.message.c_str(), "PRIORITY=%i", priority(entry.type),
                  "SUBSYSTEM=%s", entry.subsystem.c_str(), "CATEGORY=%s", entry.category.c_str(),
                  "SYSLOG_IDENTIFIER=%s", processName().c_str(), nullptr);
}

// Reads a "Level" dictionary's "Enable" entry.
template <typename Level>
bool readLevel(const Value* options, Level& level) {
  // A missing or wrongly typed step returns false and leaves `level` unchanged;
  // {"Level":{"Enable":"Info"}} gives Level::info, while "Verbose" gives false.
  const Dictionary* dictionary = options ? options->asDictionary() : nullptr;
  const Value* levels = dictionary ? dictionary->find("Level") : nullptr;
  const Dictionary* levelDictionary = levels ? levels->asDictionary() : nullptr;
  const Value* enable = levelDictionary ? levelDictionary->find("Enable") : nullptr;
  const std::string* name = enable ? enable->asString() : nullptr;
  if (!name) return false;
  if (*name == "Off") {
    level = Level::off;
  } else if (*name == "Default") {
    level = Level::default_;
  } else if (*name == "Info") {
    level = Level::info;
  } else if (*name == "Debug") {
    level = Level::debug;
  } else {
    return false;
  }
  return true;
}

// The lower layers' messages, written as a handle of their subsystem and category writes them.
void logThroughSystemLog(std::string_view subsystem, std::string_view category, OSLogType type,
                         std::string_view message) {
  OSLog(std::string(subsystem), std::string(category)).log(type, message);
}

// The comma expression calls setLogSink during static initialization; the constant exists only to
// make that happen.
[[maybe_unused]] const bool kSinkInstalled = (setLogSink(logThroughSystemLog), true);

}  // namespace

OSLog::OSLog(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {
  const DeviceProfile profile = DeviceProfile::current();
  const Value* logging = profile.raw.find("logging");
  const Dictionary* subsystems = logging ? logging->asDictionary() : nullptr;
  const Value* forSubsystem = subsystems ? subsystems->find(subsystem_) : nullptr;
  const Dictionary* options = forSubsystem ? forSubsystem->asDictionary() : nullptr;
  // With no profile entry, level_ keeps its default; the category's own options win, and
  // "DEFAULT-OPTIONS" is read only when they are missing or unreadable.
  if (!options) return;
  if (!readLevel(options->find(category_), level_)) {
    readLevel(options->find("DEFAULT-OPTIONS"), level_);
  }
}

bool OSLog::isEnabled(OSLogType type) const {
  switch (type) {
    case OSLogType::debug:
      return level_ >= Level::debug;
    case OSLogType::info:
      return level_ >= Level::info;
    case OSLogType::default_:
    // Error and fault share default's threshold, so only a level below default_ drops them.
    case OSLogType::error:
    case OSLogType::fault:
      return level_ >= Level::default_;
  }
  return false;
}

void OSLog::log(OSLogType type, std::string_view message) const {
  if (!isEnabled(type)) return;
  write(type, std::string(message));
}

void OSLog::write(OSLogType type, std::string message) const {
  OSLogEntry entry{Clock::now(), subsystem_, category_, type, std::move(message)};
  // The shared_ptr is copied under the lock so the hook runs outside it, and a hook replaced in
  // the meantime stays alive until this call returns.
  if (gHookInstalled.load(std::memory_order_acquire)) {
    std::shared_ptr<const Hook> capture;
    {
      std::lock_guard lock(gHookMutex);
      capture = gHook;
    }
    if (capture) (*capture)(entry);
  }
  // An entry goes to the journal or to the file, never to both, whether or not the hook saw it.
  if (journalAvailable()) {
    writeJournal(entry);
  } else {
    LogFileStore::shared().append(logFilePath(), entry);
  }
}

void OSLog::log(OSLogType type, std::string_view format,
                std::initializer_list<std::string_view> arguments) const {
  if (!isEnabled(type)) return;
  std::string message;
  std::size_t size = format.size();
  for (std::string_view argument : arguments) size += argument.size();
  message.reserve(size);
  auto next = arguments.begin();
  auto take = [&]() -> std::string_view { return next == arguments.end() ? "" : *next++; };
  // Format "%{public}s=%s 100%%" with arguments {"a", "b"} gives "a=<private> 100%". A missing
  // argument counts as empty, extra ones are ignored, and a lone '%' is copied as it stands.
  for (std::size_t i = 0; i < format.size();) {
    const std::string_view rest = format.substr(i);
    if (rest.starts_with("%{public}s")) {
      message += take();
      i += 10;
    } else if (rest.starts_with("%{private}s")) {
      take();
      message += "<private>";
      i += 11;
    } else if (rest.starts_with("%s")) {
      take();
      message += "<private>";
      i += 2;
    } else if (rest.starts_with("%%")) {
      message += '%';
      i += 2;
    } else {
      message += format[i++];
    }
  }
  write(type, std::move(message));
}

void OSLog::setCaptureHook(std::function<void(const OSLogEntry&)> newHook) {
  std::lock_guard lock(gHookMutex);
  // An empty function clears the hook.
  gHook = newHook ? std::make_shared<const Hook>(std::move(newHook)) : nullptr;
  gHookInstalled.store(gHook != nullptr, std::memory_order_release);
}

// Waits only for the file queue; entries sent to the journal are not affected.
void OSLog::flush() { LogFileStore::shared().flush(); }

}  // namespace platform
