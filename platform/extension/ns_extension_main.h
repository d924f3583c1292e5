// The extension program's entry point as the phone has it: the principal class comes from the
// bundle, by name, through the object runtime.
#pragma once

namespace platform {

// Reads "NSExtensionPrincipalClass" from the main bundle's Info.json, creates an instance of that
// class through the object runtime (alloc, init) and runs it as a notification service extension
// for one request (runServiceExtension: the same options, input, output and exit codes). A
// missing entry, a class the program does not have, or a class that is no notification service
// extension ends with one line on stderr naming it and exit code 2. Part of platform_objc; also a
// C function of the same name (declared in the Objective-C Foundation.h) for Objective-C programs.
int NSExtensionMain(int argc, char** argv);

}  // namespace platform
