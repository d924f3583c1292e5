// How a C++ object of the kit reaches its runtime instance, so a subclass written against the
// runtime is honoured when the kit calls an overridable operation.
#pragma once

#include "platform/objc/class_table.h"
#include "platform/objc/runtime.h"

namespace pushkit::objc {

using platform::objc::StrongRef;

// The runtime instance behind a C++ object that a runtime subclass may extend: bound once by the
// instance's initialiser, held weakly (the instance owns the C++ object). The kit's C++ code
// calls the object's virtual operations; each forwards to the instance when the instance's class
// replaces that method (forward()), so the one implementation is reached by both doors. Safe
// from any thread.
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

  // When the instance's class replaces `method`, runs `body` inside an autorelease pool of its
  // own with a function that sends `method` to the instance (with the method's own argument and
  // result types), and returns true; returns false, running nothing, when the class keeps the
  // kit's own implementation or the instance is gone.
  template <typename R, typename... A, typename Body>
  bool forward(const platform::objc::MethodDecl<R, A...>& method, Body body) const {
    auto self = overriding(method.sel(), method.implementation());
    if (!self) return false;
    platform::objc::AutoreleasePool pool;
    body([&](A... arguments) { return method.send(self.get(), arguments...); });
    return true;
  }

 private:
  platform::objc::WeakRef instance_;
};

}  // namespace pushkit::objc
