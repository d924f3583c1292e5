// How a C++ object of the kit reaches its runtime instance, so a subclass written against the
// runtime is honoured when the kit calls an overridable operation.
#pragma once

#include "platform/objc/runtime.h"

namespace pushkit::objc {

using platform::objc::StrongRef;

// The runtime instance behind a C++ object that a runtime subclass may extend: bound once by the
// instance's initialiser, held weakly (the instance owns the C++ object). The kit's C++ code
// calls the object's virtual operations; each asks overriding() whether the instance's class
// replaces that method and, if so, sends the message, so the one implementation is reached by
// both doors. Safe from any thread.
class RuntimeSelf {
 public:
  void bind(id instance) { instance_.store(instance); }

  // The instance, retained, when its class's method for `name` is not `base` (a subclass
  // overrides it); empty when it does not or the instance is gone.
  StrongRef overriding(SEL name, IMP base) const {
    auto instance = instance_.load();
    if (!instance) return {};
    IMP current = class_getMethodImplementation(object_getClass(instance.get()), name);
    if (current == base) return {};
    return instance;
  }
  // The instance, retained (empty once it is gone).
  StrongRef instance() const { return instance_.load(); }

 private:
  platform::objc::WeakRef instance_;
};

// An implementation as the runtime keeps it.
template <typename F>
IMP implementationOf(F* function) {
  return reinterpret_cast<IMP>(reinterpret_cast<void (*)()>(function));
}

}  // namespace pushkit::objc
