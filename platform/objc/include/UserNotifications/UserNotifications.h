// The platform's notification classes for Objective-C (see Foundation/Foundation.h for how to
// compile).
#ifndef PLATFORM_OBJC_USERNOTIFICATIONS_H
#define PLATFORM_OBJC_USERNOTIFICATIONS_H

#include <Foundation/Foundation.h>

@interface UNNotificationContent : NSObject
- (NSString *)title;
- (NSString *)body;
- (NSDictionary *)userInfo;
- (id)mutableCopy;  // a new UNMutableNotificationContent, owned by the caller
@end

// Nil empties a field; an argument of another class is refused (logged, nothing changes).
@interface UNMutableNotificationContent : UNNotificationContent
- (void)setTitle:(NSString *)title;
- (void)setBody:(NSString *)body;
- (void)setUserInfo:(NSDictionary *)userInfo;
@end

// Fires a time interval after it was made (nil for an interval the platform refuses).
@interface UNTimeIntervalNotificationTrigger : NSObject
+ (instancetype)triggerWithTimeInterval:(NSTimeInterval)timeInterval repeats:(BOOL)repeats;
- (NSTimeInterval)timeInterval;
- (BOOL)repeats;
@end

@interface UNNotificationRequest : NSObject
+ (instancetype)requestWithIdentifier:(NSString *)identifier
                              content:(UNNotificationContent *)content
                              trigger:(UNTimeIntervalNotificationTrigger *)trigger;
- (NSString *)identifier;
- (UNNotificationContent *)content;
@end

// The user's tap on a delivered notification, as the system hands it to the app. Outside the
// phone nothing taps: +responseWithRequest: makes the tap on `request` (default action, delivered
// now; nil when `request` is not a request). -description is the platform's one-line text form.
@interface UNNotificationResponse : NSObject
+ (instancetype)responseWithRequest:(UNNotificationRequest *)request;
- (NSString *)actionIdentifier;
@end

// The base class of notification service extensions; the principal class named by an
// extension's Info.json derives from it.
@interface UNNotificationServiceExtension : NSObject
@end

// The app's notification centre, as far as the push kit uses it: what is pending (the local
// notifications the kit scheduled among them) and its removal. Lives for the process; usable from
// any thread.
@interface UNUserNotificationCenter : NSObject
+ (UNUserNotificationCenter *)currentNotificationCenter;
// Calls `completionHandler` once, on a queue of the platform's (not the main queue), with the
// pending requests in the order they were added.
- (void)getPendingNotificationRequestsWithCompletionHandler:
    (void (^)(NSArray *requests))completionHandler;
// Removes the pending requests with these identifiers (an array of NSString; unknown ones are
// ignored) before it returns; an array holding anything else is refused (logged).
- (void)removePendingNotificationRequestsWithIdentifiers:(NSArray *)identifiers;
- (void)removeAllPendingNotificationRequests;
@end

#endif
