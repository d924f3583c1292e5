// grid-push-service: the notification service extension program. Its principal class comes from
// its bundle (share/grid-push-service/Info.json), as on the phone.
#include "platform/extension/ns_extension_main.h"

int main(int argc, char** argv) { return platform::NSExtensionMain(argc, argv); }
