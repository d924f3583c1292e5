/*
 * Builds the principal of a notification service extension from the class named in the main bundle
 * and runs it through runServiceExtension. makePrincipal checks the name, finds the class in the
 * object runtime and checks it is a subclass of the service extension class. It then allocates and
 * initialises an instance and wraps it. Each failure prints one line on stderr and returns
 * nullptr, which runServiceExtension turns into exit status 2.
 */
#include "platform/extension/ns_extension_main.h"

#include <iostream>
#include <memory>
#include <string>

#include "platform/extension/extension_main.h"
#include "platform/foundation/bundle.h"
#include "platform/objc/runtime.h"
#include "platform/objc/usernotifications.h"

namespace platform {

namespace {

// The principal named by the bundle, or nullptr after saying why on stderr.
std::shared_ptr<UNNotificationServiceExtension> makePrincipal() {
  const std::string program = programName();
  const Value* name = Bundle::main().object("NSExtensionPrincipalClass");
  // A missing entry, a non-text entry and an empty name all get the same message.
  if (!name || !name->asString() || name->asString()->empty()) {
    std::cerr << program << ": the bundle's Info.json (" << Bundle::main().bundlePath().string()
              << ") names no NSExtensionPrincipalClass\n";
    return nullptr;
  }
  const std::string& className = *name->asString();
  Class cls = objc_getClass(className.c_str());
  if (!cls) {
    std::cerr << program << ": the principal class " << className << " is not in the program\n";
    return nullptr;
  }
  // The class is checked before any instance is created.
  if (!objc::isSubclass(cls, objc::UNNotificationServiceExtensionClass())) {
    std::cerr << program << ": the principal class " << className
              << " is no notification service extension\n";
    return nullptr;
  }
  // The autorelease pool spans alloc, init and the wrapping; adopt takes the reference that alloc
  // and init return.
  objc::AutoreleasePool pool;
  auto instance = objc::StrongRef::adopt(objc::send<id>(
      objc::send<id>(reinterpret_cast<id>(cls), objc::selector("alloc")), objc::selector("init")));
  auto principal = objc::serviceExtensionFrom(instance.get());
  if (!principal) {
    std::cerr << program << ": the principal class " << className
              << " made no service extension (its init must call its superclass's)\n";
  }
  return principal;
}

}  // namespace

int NSExtensionMain(int argc, char** argv) {
  return runServiceExtension(&makePrincipal, argc, argv);
}

}  // namespace platform

// An exported C symbol with the same name, forwarding to the namespaced function.
extern "C" [[gnu::visibility("default")]] int NSExtensionMain(int argc, char** argv) {
  return platform::NSExtensionMain(argc, argv);
}
