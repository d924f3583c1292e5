// The push kit for Objective-C (and, through the runtime's C API, C) host apps and extensions,
// installed as include/OrvantaObjC/OrvantaPushKit/OrvantaPushKit.h. find_package(OrvantaPushKit
// CONFIG) offers OrvantaPushKit::ObjC (host apps) and OrvantaPushKit::CoreObjC (service
// extensions), which bring clang's flags for the runtime (-fobjc-runtime=gcc -fblocks
// -fconstant-string-class=NSConstantString; manual retain and release), its headers and
// libraries, and keep the kit's library in links made with --as-needed; the classes are
// registered when the libraries load. Every method runs the kit's C++ operation; statuses,
// options and interruption levels travel as their integer raw values. An argument of another
// class than a method takes, where nil would delete or reset something, is refused: logged, and
// nothing changes. A block the kit returns (-contentHandler, +logAddedHandler) is autoreleased:
// copy it ([block copy] or Block_copy) to keep it. Under AddressSanitizer, run with the
// LeakSanitizer suppressions the package names (OrvantaPushKit_OBJC_LSAN_SUPPRESSIONS).
#ifndef ORVANTA_PUSH_KIT_OBJC_H
#define ORVANTA_PUSH_KIT_OBJC_H

#include <Foundation/Foundation.h>
#include <UIKit/UIKit.h>
#include <UserNotifications/UserNotifications.h>

// The host app's analytics sink, held weakly by the kit; called on the sender's thread.
@protocol PushDelegate
- (void)logEvent:(NSString *)name parameters:(NSDictionary *)parameters;
@end

// One notification payload, parsed (only by -initWithUserInfo:).
@interface OVPushData : NSObject
+ (BOOL)isContentAvailableWithUserInfo:(NSDictionary *)userInfo;
- (instancetype)initWithUserInfo:(NSDictionary *)userInfo;
- (BOOL)isContentAvailable;
- (NSString *)pushId;
- (NSString *)title;
- (NSString *)content;
- (NSString *)eventURLString;  // nil when the payload has none
- (NSString *)smallImageURLString;
- (NSString *)bigImageURLString;
- (NSString *)contentId;
- (void)setContentId:(NSString *)contentId;
- (NSInteger)style;
- (NSString *)sound;                 // nil when absent
- (NSDictionary *)extensionMessage;  // nil when absent
- (NSInteger)disturbType;
- (NSString *)imageURLString;
@end

// The kit's keys in a notification's user info.
@interface UNMutableNotificationContent (OVPush)
- (void)setId:(NSString *)pushId;
- (void)setContentId:(NSString *)contentId;
- (void)setImageURL:(NSURL *)url withIdentifier:(NSString *)identifier;
- (void)setExtensionMessage:(NSDictionary *)message;
- (void)setDistrubType:(NSInteger)disturbType;
@end

@interface UNNotificationContent (OVPush)
- (NSDictionary *)extensionMessage;
- (NSInteger)disturbType;
@end

// The notification service: a principal class derives from it and may override the hooks.
@interface OVNotificationService : UNNotificationServiceExtension
- (void (^)(UNNotificationContent *))contentHandler;
- (void)setContentHandler:(void (^)(UNNotificationContent *))contentHandler;
- (UNMutableNotificationContent *)bestAttemptContent;
- (void)setBestAttemptContent:(UNMutableNotificationContent *)content;
- (void)didReceiveNotificationRequest:(UNNotificationRequest *)request
                   withContentHandler:(void (^)(UNNotificationContent *))contentHandler;
- (void)serviceExtensionTimeWillExpire;
- (void)handleDataWithData:(OVPushData *)data;
- (void)logEvent:(NSString *)name parameters:(NSDictionary *)parameters;
- (void)downloadFileWithUrl:(NSURL *)url handler:(void (^)(NSURL *file))handler;
@end

// The kit log (class operations only).
@interface OVPushLogger : NSObject
+ (void)addLogWithLog:(NSString * (^)(void))log;
+ (BOOL)isEnabled;
+ (void)setIsEnabled:(BOOL)enabled;
+ (NSString *)allLog;
+ (void)setAllLog:(NSString *)log;
+ (void (^)(void))logAddedHandler;
+ (void)setLogAddedHandler:(void (^)(void))handler;
@end

// One content variant of a local notification.
@interface LocalPushConentModel : NSObject
+ (LocalPushConentModel *)generatePushEntityFromJsonWithJsonDict:(NSDictionary *)jsonDict;
- (NSString *)title;
- (void)setTitle:(NSString *)title;
- (NSString *)content;
- (void)setContent:(NSString *)content;
- (NSString *)largeIcon;
- (void)setLargeIcon:(NSString *)largeIcon;
- (NSString *)contentImage;
- (void)setContentImage:(NSString *)contentImage;
- (NSString *)sound;
- (void)setSound:(NSString *)sound;
@end

// A local notification definition.
@interface LocalPushModel : NSObject
+ (LocalPushModel *)generatePushEntityFromJsonWithJsonDict:(NSDictionary *)jsonDict;
- (NSString *)id;
- (void)setId:(NSString *)identifier;
- (long long)alarmTime;  // milliseconds since 1970
- (void)setAlarmTime:(long long)alarmTime;
- (BOOL)isRepeat;
- (void)setIsRepeat:(BOOL)isRepeat;
- (long long)repeatInterval;  // milliseconds
- (void)setRepeatInterval:(long long)repeatInterval;
- (NSDictionary *)extensionMessage;  // texts
- (void)setExtensionMessage:(NSDictionary *)extensionMessage;
- (NSInteger)disturbType;
- (void)setDisturbType:(NSInteger)disturbType;
- (NSDictionary *)contentMap;  // content identifier -> LocalPushConentModel
- (void)setContentMap:(NSDictionary *)contentMap;
- (NSInteger)interruptionLevel;  // 1 active, 2 time-sensitive
- (void)setInterruptionLevel:(NSInteger)interruptionLevel;
@end

// The facade.
@interface OVPush : NSObject
+ (OVPush *)shared;  // lives for the process: releases its holders do not own leave it alone
+ (NSString *)sdkVersion;
+ (void)initializeWithProductionId:(NSString *)productionId
                             keyId:(NSString *)keyId
                            secret:(NSString *)secret
             isSupportLiveActivity:(BOOL)isSupportLiveActivity
                       isDebugMode:(BOOL)isDebugMode
                          delegate:(id<PushDelegate>)delegate;
+ (BOOL)isLogEnabled;
+ (void)setIsLogEnabled:(BOOL)enabled;
// An URL the app was opened with: a live-activity deep link (query "source" exactly
// "liveactivity") is reported and then `liveActivityClickHandler` (may be nil) is called, on
// the caller's thread; any other URL (or nil) is ignored.
- (void)appOpenURL:(NSURL *)url liveActivityClickHandler:(void (^)(void))liveActivityClickHandler;
- (void)updateLUID:(NSString *)luid;  // nil deletes the stored user id
// A tapped notification; returns at once, the click is reported on the main queue.
- (void)userNotificationCenterWithDidReceive:(UNNotificationResponse *)response;
// Every activation: clears the icon badge, reports the app start (once per process) and the last
// activity, and prunes pending notifications that their do-not-disturb rule now forbids.
- (void)didBecomeActive:(UIApplication *)application;
// Live activities (system 17.2 or later; nothing before): end every running one, or register
// each new push-to-start token. Both return at once; the work runs in a task.
- (void)closeActivity;
- (void)observeActivityToken;
- (void)showDebugger;
- (BOOL)isPushEnabled;
- (void)setIsPushEnabled:(BOOL)enabled;
- (void)registerAPNSToken:(NSData *)deviceToken;
// Status: 0 not determined, 1 denied, 2 authorized, 3 provisional.
- (void)getAuthorizationStatus:(void (^)(NSInteger status))completion;
// Options: 0 standard, 1 open settings, 2 provisional.
- (void)canOpenAuthorizationWithOptions:(NSInteger)options
                      completionHandler:(void (^)(BOOL canOpen))completionHandler;
// Another option value is a failed request (NO and the error 1001, as the delegate hears it).
- (void)requestAuthorizationWithOptions:(NSInteger)options
                               position:(NSString *)position
                      completionHandler:(void (^)(BOOL granted, NSError *error))completionHandler;
// What it schedules is pending in [UNUserNotificationCenter currentNotificationCenter].
- (void)addLocalPushWithPushEntity:(LocalPushModel *)pushEntity;
- (void)removeLocalPush:(NSString *)identifier;
- (void)removeDisturbPush;
- (BOOL)shouldRemoveNormalDisturbNotificaionWithRequest:(UNNotificationRequest *)request;
- (NSDate *)dateFromNotificationRequest:(UNNotificationRequest *)request;
@end

#endif
