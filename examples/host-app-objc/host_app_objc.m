// host-app-objc: a host app written in Objective-C that drives the push kit through its selectors:
// initialisation with its own PushDelegate object, the device token, the user id, the
// notification permission with block completions, a local notification from a JSON definition,
// the app's activation and the debug screen. It prints the events its delegate receives and the
// kit log after each step.
//
//   host-app-objc [--home DIR] [--backend URL [--production-id ID] [--key-id KEY]]
//
// It talks to a push backend on loopback only: one started in-process, or the
// loopback-push-backend --backend names (host_app_objc_setup.h parses the command line as every
// program of the project does). Exit status: 0 done, 1 the backend refused the device's
// registration or could not be reached, 2 bad usage.
#include <OrvantaPushKit/OrvantaPushKit.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host_app_objc_setup.h"

// Prints every event the kit hands over, on whatever thread it comes.
@interface DemoDelegate : NSObject <PushDelegate>
@end

@implementation DemoDelegate
- (void)logEvent:(NSString *)name parameters:(NSDictionary *)parameters {
  printf("  event  %s %s\n", [name UTF8String], [[parameters description] UTF8String]);
  fflush(stdout);
}
@end

static size_t gPrinted = 0;
static size_t gStepStart = 0;

// Prints the kit log messages written since the last call, one block per message.
static void printNewLog(void) {
  const char *all = [[OVPushLogger allLog] UTF8String];
  const size_t length = strlen(all);
  while (gPrinted < length) {
    const char *end = strstr(all + gPrinted, "\n\n");
    const size_t stop = end ? (size_t)(end - all) : length;
    printf("  log    ");
    for (size_t i = gPrinted; i < stop; ++i) {
      putchar(all[i]);
      if (all[i] == '\n') printf("         ");
    }
    putchar('\n');
    gPrinted = stop + 2;
  }
  fflush(stdout);
}

// Whether the current step's part of the kit log holds `text`.
static BOOL logHas(const char *text) {
  const char *all = [[OVPushLogger allLog] UTF8String];
  return strlen(all) > gStepStart && strstr(all + gStepStart, text) != NULL;
}

static void step(const char *title) {
  gStepStart = strlen([[OVPushLogger allLog] UTF8String]);
  printf("\n== %s\n", title);
}

// Runs the main run loop (where the kit's completions arrive) until `done` or `seconds` pass.
static void waitFor(const char *what, BOOL (^done)(void), double seconds) {
  NSRunLoop *loop = [NSRunLoop mainRunLoop];
  for (double waited = 0; !done(); waited += 0.02) {
    if (waited >= seconds) {
      printf("  (gave up waiting for %s)\n", what);
      break;
    }
    @autoreleasepool {
      [loop runUntilDate:[NSDate dateWithTimeIntervalSinceNow:0.02]];
    }
  }
  @autoreleasepool {
    [loop runUntilDate:[NSDate dateWithTimeIntervalSinceNow:0.05]];  // late events of the step
  }
  printNewLog();
}

// Plays the host app with the backend's credentials; returns the exit status.
static int runWalkthrough(NSString *productionId, NSString *keyId, NSString *secret) {
  [OVPush setIsLogEnabled:YES];
  OVPush *push = [OVPush shared];
  DemoDelegate *delegate = [[DemoDelegate alloc] init];
  printf("push kit %s, log %s\n", [[OVPush sdkVersion] UTF8String],
         [OVPush isLogEnabled] ? "on" : "off");

  step("initialise (debug mode, no live activities) with an Objective-C PushDelegate");
  [OVPush initializeWithProductionId:productionId
                               keyId:keyId
                              secret:secret
               isSupportLiveActivity:NO
                         isDebugMode:YES
                            delegate:delegate];
  waitFor(
      "initialisation",
      ^BOOL {
        return YES;
      },
      0);

  step("device token from the system: registerAPNSToken:");
  unsigned char bytes[32];
  for (int i = 0; i < 32; ++i) bytes[i] = (unsigned char)(0xa0 + i);
  [push registerAPNSToken:[NSData dataWithBytes:bytes length:sizeof bytes]];
  waitFor(
      "the registration token",
      ^BOOL {
        return logHas("[Token] ");
      },
      10);

  step("user id known: updateLUID: registers the device");
  [push updateLUID:@"player-objc-1"];
  waitFor(
      "the registration reply",
      ^BOOL {
        return logHas("[Token] ReportToken success!") || logHas("[Token] ReportToken failure");
      },
      10);
  const BOOL registered = logHas("[Token] ReportToken success!");
  printf("  app    push switch: %s\n", [push isPushEnabled] ? "on" : "off");

  step("notification permission, with block completions");
  __block NSInteger status = -1;
  [push getAuthorizationStatus:^(NSInteger value) {
    status = value;
  }];
  waitFor(
      "the status",
      ^BOOL {
        return status >= 0;
      },
      10);
  printf("  app    status: %ld\n", (long)status);
  __block int answered = 0;
  [push requestAuthorizationWithOptions:0
                               position:@"objc-onboarding"
                      completionHandler:^(BOOL granted, NSError *error) {
                        printf("  app    granted: %s%s%s\n", granted ? "yes" : "no",
                               error ? ", error " : "",
                               error ? [[error localizedDescription] UTF8String] : "");
                        answered = 1;
                      }];
  waitFor(
      "the permission answer",
      ^BOOL {
        return answered == 1;
      },
      10);
  __block int canOpen = -1;
  [push canOpenAuthorizationWithOptions:1
                      completionHandler:^(BOOL can) {
                        canOpen = can ? 1 : 0;
                      }];
  waitFor(
      "the settings answer",
      ^BOOL {
        return canOpen >= 0;
      },
      10);
  printf("  app    settings page can change something: %s\n", canOpen ? "yes" : "no");

  step("a local notification from JSON: generatePushEntityFromJsonWithJsonDict:");
  NSDictionary *json = @{
    @"id" : @"objc-welcome",
    @"alarmTime" : @(4102444800000LL),  // 2100-01-01
    @"disturbType" : @(0),
    @"interruptionLevel" : @(2),
    @"extensionMessage" : @{@"screen" : @"home"},
    @"contentMap" : @{
      @"a" : @{@"title" : @"Welcome back", @"content" : @"Your puzzle is waiting"},
    },
  };
  LocalPushModel *model = [LocalPushModel generatePushEntityFromJsonWithJsonDict:json];
  printf("  app    model %s: alarm %lld ms, level %ld, %lu variant(s), extension %s\n",
         [[model id] UTF8String], [model alarmTime], (long)[model interruptionLevel],
         (unsigned long)[[model contentMap] count],
         [[[model extensionMessage] description] UTF8String]);
  LocalPushConentModel *variant = [[model contentMap] objectForKey:@"a"];
  printf("  app    variant a: \"%s\" / \"%s\"\n", [[variant title] UTF8String],
         [[variant content] UTF8String]);
  [push addLocalPushWithPushEntity:model];
  waitFor(
      "the scheduling",
      ^BOOL {
        return YES;
      },
      0);

  step("the app becomes active: the app start and the last activity are reported");
  [push didBecomeActive:[UIApplication sharedApplication]];
  waitFor(
      "the app start",
      ^BOOL {
        return logHas("[Event] Name: vmr_app_start");
      },
      10);

  step("the debug screen: showDebugger (no window in this process: nothing is shown)");
  [push showDebugger];
  waitFor(
      "the debug screen",
      ^BOOL {
        return YES;
      },
      0);

  step("the delegate goes away: later events reach only the kit log");
  [delegate release];
  [push requestAuthorizationWithOptions:0 position:nil completionHandler:nil];
  waitFor(
      "the event",
      ^BOOL {
        return logHas("vmr_btn_click");
      },
      10);
  if (!registered) {
    fprintf(stderr,
            "host-app-objc: the push backend refused the device's registration or could not be "
            "reached (is it running, with the same production id, key id and secret?)\n");
    return 1;
  }
  return 0;
}

int main(int argc, char **argv) {
  int status = 0;
  HostAppSetup *setup = hostAppSetUp(argc, argv, &status);
  if (!setup) return status;
  @autoreleasepool {
    status = runWalkthrough([NSString stringWithUTF8String:hostAppProductionId(setup)],
                            [NSString stringWithUTF8String:hostAppKeyId(setup)],
                            [NSString stringWithUTF8String:hostAppSecret(setup)]);
  }
  hostAppTearDown(setup);
  return status;
}
