// The kit log: an in-memory text of every message, a change handler, and the system log.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "OrvantaPushKit/push_events.h"
#include "platform/foundation/value.h"

namespace pushkit {

// The kit's switchable log (class-level state only). Off until the host app switches it on.
// Each message is appended to allLog() with two line feeds, then logAddedHandler() runs, then
// the message goes to the system log (subsystem: the main bundle's identifier, category
// "OVPush", debug type, "[OVPush]: " + message). All operations are safe from any thread: the
// in-memory log and the handler are guarded by one lock, which is never held while the handler
// or the system log runs; the handler runs on the thread that wrote the message.
class OVPushLogger {
 public:
  OVPushLogger() = delete;

  // The switch (also OVPush::isLogEnabled()).
  static bool isEnabled();
  static void setIsEnabled(bool enabled);

  // Every message since the process started or the host app last assigned the log.
  static std::string allLog();
  // Replaces the whole in-memory log (an empty text starts afresh).
  static void setAllLog(std::string log);

  // Called after every appended message; empty means none.
  static std::function<void()> logAddedHandler();
  static void setLogAddedHandler(std::function<void()> handler);

  // Writes the message that `log` produces. With logging off `log` is not called, so building
  // an expensive message costs nothing.
  template <typename MakeMessage>
  static void addLog(MakeMessage&& log) {
    if (!isEnabled()) return;
    write(std::string(std::forward<MakeMessage>(log)()));
  }

  // Writes the event line "[Event] Name: <name>, Parameters: <parameters with sdk_version>" (the
  // platform's dictionary text form). With logging off `parameters` is not called.
  template <typename MakeParameters>
  static void addEventLog(PushEventName name, MakeParameters&& parameters) {
    if (!isEnabled()) return;
    writeEvent(name, std::forward<MakeParameters>(parameters)());
  }

 private:
  static void write(std::string message);
  static void writeEvent(PushEventName name, platform::Dictionary parameters);
};

}  // namespace pushkit
