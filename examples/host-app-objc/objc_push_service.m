// objc-push-service: a notification service extension whose principal class is written in
// Objective-C. DemoPushService derives from the kit's OVNotificationService and overrides
// handleDataWithData:: it marks the title of what it receives and keeps the payload's push id in
// the user info, then lets the kit's road go on. The extension host creates it by the name in
// its bundle's Info.json, as for grid-push-service (same options: objc-push-service --help).
#include <OrvantaPushKit/OrvantaPushKit.h>
#include <stdio.h>

@interface DemoPushService : OVNotificationService
@end

@implementation DemoPushService
- (void)handleDataWithData:(OVPushData *)data {
  fprintf(stderr, "DemoPushService: handleDataWithData: push %s, style %ld\n",
          [[data pushId] UTF8String], (long)[data style]);
  UNMutableNotificationContent *content = [self bestAttemptContent];
  char title[512];
  snprintf(title, sizeof title, "[objc] %s", [[content title] UTF8String]);
  NSString *marked = [NSString stringWithUTF8String:title];
  if (marked) [content setTitle:marked];
  [content setContentId:@"handled-by-objc"];
  [super handleDataWithData:data];
}
@end

int main(int argc, char **argv) { return NSExtensionMain(argc, argv); }
