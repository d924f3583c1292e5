// The host app's analytics sink and the kit's one weak reference to it.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/value.h"

namespace pushkit {

// Receives the kit's analytics events. Called on the thread that sends the event (the main
// queue, a URL-loading queue or a client's callback queue), so implementations must accept any
// thread.
class PushDelegate {
 public:
  virtual ~PushDelegate() = default;
  // One event: its name and its parameters (text values, integers for "state"), always with
  // "sdk_version".
  virtual void logEvent(const std::string& name, const platform::Dictionary& parameters) = 0;
};

// The process-wide weak reference to the host app's delegate: empty until initialize stores one,
// empty again once the host app releases it. The kit never owns the delegate. Safe from any
// thread.
struct PushDelegateReference {
  // Replaces the reference.
  static void set(std::weak_ptr<PushDelegate> delegate);
  // The delegate when it is still alive, else nullptr.
  static std::shared_ptr<PushDelegate> get();
};

}  // namespace pushkit
