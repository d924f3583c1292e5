// An Objective-C host app outside the project: the facade with block completions and a
// PushDelegate of its own, then, as an extension would, NSExtensionMain with its own subclass of
// OVNotificationService as the principal class (the bundle's NSExtensionPrincipalClass).
//   objc-consumer REQUEST.json   (PLATFORM_BUNDLE: the bundle folder, PLATFORM_HOME: a home)
// Prints what it checks; exits 1 naming a failed check, else with NSExtensionMain's status.
#include <OrvantaPushKit/OrvantaPushKit.h>
#include <stdio.h>

@interface ConsumerDelegate : NSObject <PushDelegate> {
  int _events;
}
@property(readonly) int events;
@end

@implementation ConsumerDelegate
@synthesize events = _events;
- (void)logEvent:(NSString *)name parameters:(NSDictionary *)parameters {
  printf("event %s %s\n", [name UTF8String], [[parameters description] UTF8String]);
  ++_events;
}
@end

@interface ConsumerService : OVNotificationService
@end

@implementation ConsumerService
- (void)handleDataWithData:(OVPushData *)data {
  UNMutableNotificationContent *content = [self bestAttemptContent];
  [content setTitle:@"handled by ConsumerService"];
  [super handleDataWithData:data];
}
@end

static int failures = 0;

static void check(BOOL ok, const char *what) {
  printf("%s: %s\n", ok ? "ok" : "FAILED", what);
  if (!ok) ++failures;
}

// Runs the main run loop until `done` or about five seconds pass.
static void runUntil(BOOL (^done)(void)) {
  for (int i = 0; i < 250 && !done(); ++i) {
    @autoreleasepool {
      [[NSRunLoop mainRunLoop] runUntilDate:[NSDate dateWithTimeIntervalSinceNow:0.02]];
    }
  }
}

int main(int argc, char **argv) {
  @autoreleasepool {
    ConsumerDelegate *delegate = [[[ConsumerDelegate alloc] init] autorelease];
    [OVPush initializeWithProductionId:@"consumer"
                                 keyId:@"key"
                                secret:@"secret"
                 isSupportLiveActivity:NO
                           isDebugMode:NO
                              delegate:delegate];
    OVPush *push = [OVPush shared];
    __block int answered = 0;
    __block BOOL granted = NO;
    [push requestAuthorizationWithOptions:0
                                 position:@"install"
                        completionHandler:^(BOOL ok, NSError *error) {
                          granted = ok && error == nil;
                          answered = 1;
                        }];
    runUntil(^BOOL {
      return answered;
    });
    check(answered && granted, "the permission request's block completion");
    check(delegate.events == 2, "the PushDelegate received the request's two events");
    __block NSInteger status = -1;
    [push getAuthorizationStatus:^(NSInteger value) {
      status = value;
    }];
    runUntil(^BOOL {
      return status >= 0;
    });
    check(status == 2, "the status after the grant: authorized");
    check([[OVPush sdkVersion] isEqualToString:@"1.9.3.0"], "+[OVPush sdkVersion]");
    check([[@{@"k" : @YES} objectForKey:@"k"] boolValue], "@YES in a dictionary literal");
  }
  if (failures) return 1;
  return NSExtensionMain(argc, argv);
}
