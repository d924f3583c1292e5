// The platform's root class and bridged value classes, for Objective-C compiled with clang for the
// GNU runtime (-fobjc-runtime=gcc -fblocks -fconstant-string-class=NSConstantString), manual
// retain and release. The classes are registered by the platform_objc library when it loads.
#ifndef PLATFORM_OBJC_FOUNDATION_H
#define PLATFORM_OBJC_FOUNDATION_H

#include <objc/runtime.h>

typedef long NSInteger;
typedef unsigned long NSUInteger;
typedef double NSTimeInterval;

// The root class. Every instance begins with these three variables (the C++ side lays out the
// same): the class, the retain count, and the C++ object behind a bridged instance.
__attribute__((objc_root_class))
@interface NSObject {
  Class isa;
 @private
  unsigned long _ovRetainCount;
  void *_ovBridge;
}
+ (instancetype)alloc;
+ (instancetype)new;
+ (Class)class;
- (instancetype)init;
- (void)dealloc;
- (instancetype)retain;
- (oneway void)release;
- (instancetype)autorelease;
- (NSUInteger)retainCount;
- (id)description;
- (BOOL)respondsToSelector:(SEL)aSelector;
- (BOOL)isKindOfClass:(Class)aClass;
- (BOOL)conformsToProtocol:(Protocol *)aProtocol;
- (Class)class;
@end

// Ends with -drain (or -release); what was autoreleased meanwhile on this thread is released.
@interface NSAutoreleasePool : NSObject
- (void)drain;
@end

// UTF-8 text.
@interface NSString : NSObject
+ (instancetype)stringWithUTF8String:(const char *)text;  // nil for text that is not UTF-8
- (instancetype)initWithUTF8String:(const char *)text;
- (const char *)UTF8String;  // valid while the string lives
- (NSUInteger)length;        // in UTF-16 units
- (BOOL)isEqualToString:(NSString *)other;
@end

// String literals (@"...").
@interface NSConstantString : NSString {
  const char *_text;
  unsigned int _length;
}
@end

// A boolean, an integer or a double, kept apart.
@interface NSNumber : NSObject
+ (NSNumber *)numberWithBool:(BOOL)value;
+ (NSNumber *)numberWithInt:(int)value;
+ (NSNumber *)numberWithInteger:(NSInteger)value;
+ (NSNumber *)numberWithLongLong:(long long)value;
+ (NSNumber *)numberWithDouble:(double)value;
- (BOOL)boolValue;
- (int)intValue;
- (NSInteger)integerValue;
- (long long)longLongValue;
- (double)doubleValue;
@end

@class NSArray;

// Text keys (another key is left out and logged), in insertion order.
@interface NSDictionary : NSObject
+ (instancetype)dictionary;
+ (instancetype)dictionaryWithObjects:(const id[])objects
                              forKeys:(const id[])keys
                                count:(NSUInteger)count;
- (id)objectForKey:(id)key;
- (NSUInteger)count;
- (NSArray *)allKeys;
@end

@interface NSMutableDictionary : NSDictionary
- (void)setObject:(id)object forKey:(id)key;
- (void)removeObjectForKey:(id)key;
@end

@interface NSArray : NSObject
+ (instancetype)array;
+ (instancetype)arrayWithObjects:(const id[])objects count:(NSUInteger)count;
- (NSUInteger)count;
- (id)objectAtIndex:(NSUInteger)index;  // nil (and logged) beyond the end
@end

@interface NSData : NSObject
+ (instancetype)data;
+ (instancetype)dataWithBytes:(const void *)bytes length:(NSUInteger)length;
- (const void *)bytes;
- (NSUInteger)length;
@end

@interface NSURL : NSObject
+ (instancetype)URLWithString:(NSString *)text;  // nil for text the URL parser refuses
- (NSString *)absoluteString;
@end

@interface NSDate : NSObject
+ (instancetype)dateWithTimeIntervalSince1970:(NSTimeInterval)seconds;
+ (instancetype)dateWithTimeIntervalSinceNow:(NSTimeInterval)seconds;  // the platform's clock
- (NSTimeInterval)timeIntervalSince1970;
@end

@interface NSError : NSObject
+ (instancetype)errorWithDomain:(NSString *)domain
                           code:(NSInteger)code
                       userInfo:(NSDictionary *)userInfo;
- (NSString *)domain;
- (NSInteger)code;
- (NSDictionary *)userInfo;
- (NSString *)localizedDescription;
@end

// An extension program's main: creates the principal class its bundle's Info.json names
// ("NSExtensionPrincipalClass") and runs it for one request (see grid-push-service --help).
int NSExtensionMain(int argc, char *argv[]);

// The main thread's run loop: running it runs what the platform hands to the main queue
// (completions of the kit's operations among them). Main thread only.
@interface NSRunLoop : NSObject
+ (NSRunLoop *)mainRunLoop;
- (void)runUntilDate:(NSDate *)limit;
@end

#endif
