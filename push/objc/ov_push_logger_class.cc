// OVPushLogger and the PushDelegate protocol in the object runtime, and the adapter through which
// the kit hands events to a delegate object of the host app.
#include <memory>
#include <string>

#include "OrvantaPushKit/ov_push_logger.h"
#include "OrvantaPushKit/push_delegate.h"
#include "OrvantaPushKit/runtime_classes.h"
#include "kit_classes.h"
#include "platform/objc/block.h"
#include "platform/objc/class_table.h"
#include "platform/objc/foundation.h"
#include "platform/oslog/os_log.h"

namespace pushkit::objc {

namespace o = platform::objc;
using o::BlockPointer;

Class gLogger = Nil;
Protocol* gDelegateProtocol = nullptr;

namespace {

// Forwards the kit's events to the host app's delegate object as logEvent:parameters:, on the
// sender's thread. Holds the object weakly; kept with the object (an associated value), so the
// kit's weak reference to this adapter empties when the host app's object goes away.
class DelegateAdapter final : public PushDelegate {
 public:
  explicit DelegateAdapter(id delegate) : delegate_(delegate) {}

  void logEvent(const std::string& name, const platform::Dictionary& parameters) override {
    static SEL selector = o::selector("logEvent:parameters:");
    auto delegate = delegate_.load();
    if (!delegate) return;
    o::AutoreleasePool pool;
    auto text = o::makeString(name);
    auto dictionary = o::makeDictionary(parameters);
    o::send<void>(delegate.get(), selector, text.get(), dictionary.get());
  }

 private:
  o::WeakRef delegate_;
};

const char kDelegateAdapterKey = 0;

void addLog(id, SEL, BlockPointer log) {
  if (!log) return;
  // The block runs only while logging is on, as a C++ message function does.
  OVPushLogger::addLog([log] {
    o::AutoreleasePool pool;
    return o::stringFrom(o::callBlock<id>(log)).value_or("");
  });
}
BOOL isEnabled(id, SEL) { return OVPushLogger::isEnabled() ? YES : NO; }
void setIsEnabled(id, SEL, BOOL enabled) { OVPushLogger::setIsEnabled(enabled != NO); }
id allLog(id, SEL) { return o::makeString(OVPushLogger::allLog()).autoreleased(); }
// Nil empties the log, as assigning an empty text does; an object of another class is refused.
void setAllLog(id, SEL cmd, id log) {
  auto text = textArgument(log, cmd);
  if (!text.refused) OVPushLogger::setAllLog(text.value.value_or(""));
}
BlockPointer logAddedHandler(id, SEL) {
  auto handler = OVPushLogger::logAddedHandler();
  if (!handler) return nullptr;
  BlockPointer block = o::makeBlock<void>(std::move(handler));
  o::autoreleaseBlock(block);
  return block;
}
// Nil removes the handler; an object that is no block is refused.
void setLogAddedHandler(id, SEL cmd, BlockPointer handler) {
  if (handler && !o::isBlock(reinterpret_cast<id>(handler))) {
    return logRefused(cmd, "a block", reinterpret_cast<id>(handler));
  }
  OVPushLogger::setLogAddedHandler(o::functionFromBlock<void>(handler));
}

// The protocol's requirement, for its type encoding.
void logEventRequirement(id, SEL, id, id) {}

const o::MethodDecl kAddLog{"addLogWithLog:", &addLog};
const o::MethodDecl kIsEnabled{"isEnabled", &isEnabled};
const o::MethodDecl kSetIsEnabled{"setIsEnabled:", &setIsEnabled};
const o::MethodDecl kAllLog{"allLog", &allLog};
const o::MethodDecl kSetAllLog{"setAllLog:", &setAllLog};
const o::MethodDecl kLogAddedHandler{"logAddedHandler", &logAddedHandler};
const o::MethodDecl kSetLogAddedHandler{"setLogAddedHandler:", &setLogAddedHandler};

}  // namespace

bool isUsableDelegate(id delegate) {
  static SEL requirement = o::selector("logEvent:parameters:");
  return !delegate || o::send<BOOL>(delegate, o::selector("respondsToSelector:"), requirement);
}

std::shared_ptr<PushDelegate> delegateFor(id delegate) {
  if (!delegate) return nullptr;
  if (!isUsableDelegate(delegate)) {
    platform::OSLog("OrvantaPushKit", "runtime")
        .log(platform::OSLogType::error,
             "the delegate " + o::className(delegate) +
                 " does not respond to logEvent:parameters:; events go to no delegate");
    return nullptr;
  }
  if (auto known = o::associated(delegate, &kDelegateAdapterKey)) {
    return std::static_pointer_cast<PushDelegate>(known);
  }
  auto adapter = std::make_shared<DelegateAdapter>(delegate);
  o::setAssociated(delegate, &kDelegateAdapterKey, adapter);
  return adapter;
}

KitTable loggerTable() {
  return {{"OVPushLogger",
           "NSObject",
           {},
           o::entries(kAddLog, kIsEnabled, kSetIsEnabled, kAllLog, kSetAllLog, kLogAddedHandler,
                      kSetLogAddedHandler)}};
}

ORVANTA_OBJC_CLASS_SYMBOL(OVPushLogger);

void registerLoggerClass() {
  gDelegateProtocol = o::registerProtocol(
      "PushDelegate", {o::requirement("logEvent:parameters:", &logEventRequirement)});
  gLogger = o::registerClass(loggerTable().table);
}

}  // namespace pushkit::objc

namespace pushkit {
Class OVPushLoggerClass() { return objc::gLogger; }
Protocol* PushDelegateProtocol() { return objc::gDelegateProtocol; }
}  // namespace pushkit
