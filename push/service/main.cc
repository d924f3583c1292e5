// grid-push-service: the notification service extension program.
#include "grid_push_service.h"
#include "platform/extension/extension_main.h"

int main(int argc, char** argv) { return platform::extensionMain<GridPushService>(argc, argv); }
