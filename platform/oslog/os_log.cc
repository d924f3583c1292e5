#include "platform/oslog/os_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>

#include "platform/foundation/bundle.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/json.h"

namespace platform {

namespace {

constexpr const char* kJournalSocket = "/run/systemd/journal/socket";

std::mutex gHookMutex;
std::function<void(const OSLogEntry&)>& hook() {
  static auto* instance = new std::function<void(const OSLogEntry&)>;
  return *instance;
}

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

const char* typeName(OSLogType type) {
  switch (type) {
    case OSLogType::fault:
      return "Fault";
    case OSLogType::error:
      return "Error";
    case OSLogType::info:
      return "Info";
    case OSLogType::debug:
      return "Debug";
    case OSLogType::default_:
      return "Default";
  }
  return "Default";
}

// sd_journal_send reports success even without a journal, so the socket decides.
bool journalAvailable() {
  struct stat info {};
  return ::stat(kJournalSocket, &info) == 0 && S_ISSOCK(info.st_mode);
}

void writeJournal(const OSLogEntry& entry) {
  sd_journal_send("MESSAGE=%s", entry.message.c_str(), "PRIORITY=%i", priority(entry.type),
                  "SUBSYSTEM=%s", entry.subsystem.c_str(), "CATEGORY=%s", entry.category.c_str(),
                  "SYSLOG_IDENTIFIER=%s", programName().c_str(), nullptr);
}

void writeFile(const OSLogEntry& entry) {
  const auto folder = platformHome() / "Logs";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  Dictionary line{{"timestamp", entry.timestamp},
                  {"process", programName()},
                  {"pid", static_cast<long long>(::getpid())},
                  {"subsystem", entry.subsystem},
                  {"category", entry.category},
                  {"type", typeName(entry.type)},
                  {"message", entry.message}};
  auto text = JSONSerialization::data(Value(std::move(line)));
  if (!text) return;
  *text += '\n';
  // One append-mode write per line: lines of concurrent writers never interleave.
  int fd = ::open((folder / "system.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // A short or failed write loses this line only; the log never reports.
  [[maybe_unused]] ssize_t written = ::write(fd, text->data(), text->size());
  ::close(fd);
}

}  // namespace

void OSLog::log(OSLogType type, std::string_view message) const {
  OSLogEntry entry{Clock::now(), subsystem_, category_, type, std::string(message)};
  if (journalAvailable()) {
    writeJournal(entry);
  } else {
    writeFile(entry);
  }
  std::function<void(const OSLogEntry&)> capture;
  {
    std::lock_guard lock(gHookMutex);
    capture = hook();
  }
  if (capture) capture(entry);
}

void OSLog::setCaptureHook(std::function<void(const OSLogEntry&)> newHook) {
  std::lock_guard lock(gHookMutex);
  hook() = std::move(newHook);
}

}  // namespace platform
