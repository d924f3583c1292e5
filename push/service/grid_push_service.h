// The notification service extension's principal class.
#pragma once

#include "OrvantaPushKit/ov_notification_service.h"

// All behaviour lives in the kit's service class; see OVNotificationService for threading.
class GridPushService final : public pushkit::OVNotificationService {};
