// The platform's root class and bridged value classes for Objective-C, compiled by clang for the
// GNU runtime with manual retain and release: -fobjc-runtime=gcc -fblocks
// -fconstant-string-class=NSConstantString (the CMake target platform::objc, or
// OrvantaPushKit::ObjC, brings these flags, the runtime's headers and libraries). The classes are
// registered by the library platform_objc when it loads.
//
// What clang offers for this runtime differs from the phone's in two ways: a property names its
// instance variable (@synthesize name = _name, with the variable declared), as there is no
// default synthesis; and collection[index] is pointer arithmetic to clang here, not
// subscripting, so the subscripting messages are sent by name ([array objectAtIndexedSubscript:0],
// [dictionary objectForKeyedSubscript:key], [mutable setObject:value forKeyedSubscript:key]).
// Literals (@"", @1, @YES, @[], @{}, @(expression)), blocks and for ... in work as on the phone.
#ifndef PLATFORM_OBJC_FOUNDATION_H
#define PLATFORM_OBJC_FOUNDATION_H

#include <Block.h>
#include <objc/runtime.h>
#include <stdarg.h>

// The runtime's headers make YES and NO casts, which @YES and @NO cannot box; clang's own
// literals box as numbers made with +numberWithBool:.
#if __has_feature(objc_bool)
#undef YES
#undef NO
#define YES __objc_yes
#define NO __objc_no
#endif

typedef long NSInteger;
typedef unsigned long NSUInteger;
typedef double NSTimeInterval;
typedef struct _NSZone NSZone;

@class NSString;

// Copying: -copy sends -copyWithZone: (nil zone), -mutableCopy sends -mutableCopyWithZone:. An
// immutable value is its own copy.
@protocol NSCopying
- (id)copyWithZone:(NSZone *)zone;
@end

@protocol NSMutableCopying
- (id)mutableCopyWithZone:(NSZone *)zone;
@end

// The state of a for ... in loop.
typedef struct {
  unsigned long state;
  id *itemsPtr;
  unsigned long *mutationsPtr;
  unsigned long extra[5];
} NSFastEnumerationState;

// for (id member in collection): an array's members, a dictionary's keys. Changing a mutable
// collection inside the loop ends the process.
@protocol NSFastEnumeration
- (NSUInteger)countByEnumeratingWithState:(NSFastEnumerationState *)state
                                  objects:(id *)buffer
                                    count:(NSUInteger)length;
@end

// The root class. Every instance begins with these three variables (the C++ side lays out the
// same): the class, the retain count, and the C++ object behind a bridged instance. A message no
// class understands ends the process naming the class and the selector.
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
+ (Class)superclass;
+ (BOOL)isSubclassOfClass:(Class)aClass;
+ (NSString *)description;  // the class's name
- (instancetype)init;
- (void)dealloc;
- (instancetype)retain;
- (oneway void)release;
- (instancetype)autorelease;
- (NSUInteger)retainCount;
- (id)description;
- (BOOL)respondsToSelector:(SEL)aSelector;
- (BOOL)isKindOfClass:(Class)aClass;
- (BOOL)isMemberOfClass:(Class)aClass;
- (BOOL)conformsToProtocol:(Protocol *)aProtocol;
- (Class)class;
- (Class)superclass;
- (instancetype)self;
// Identity, unless the class compares values (strings, numbers, collections, data, dates, URLs).
- (BOOL)isEqual:(id)object;
- (NSUInteger)hash;
// A copy the caller owns, for classes that adopt NSCopying (NSMutableCopying).
- (id)copy;
- (id)mutableCopy;
// Sends `aSelector` (a method taking objects and answering an object or nothing).
- (id)performSelector:(SEL)aSelector;
- (id)performSelector:(SEL)aSelector withObject:(id)object;
- (id)performSelector:(SEL)aSelector withObject:(id)first withObject:(id)second;
@end

// Ends with -drain (or -release); what was autoreleased meanwhile on this thread is released.
@interface NSAutoreleasePool : NSObject
- (void)drain;
@end

// UTF-8 text.
@interface NSString : NSObject <NSCopying, NSMutableCopying>
+ (instancetype)string;                                   // empty
+ (instancetype)stringWithUTF8String:(const char *)text;  // nil for text that is not UTF-8
- (instancetype)initWithUTF8String:(const char *)text;
- (const char *)UTF8String;  // valid while the string lives (and, if mutable, is not changed)
- (NSUInteger)length;        // in UTF-16 units
- (BOOL)isEqualToString:(NSString *)other;
@end

// String literals (@"...").
@interface NSConstantString : NSString {
  const char *_text;
  unsigned int _length;
}
@end

// One thread at a time.
@interface NSMutableString : NSString
- (void)appendString:(NSString *)text;
- (void)setString:(NSString *)text;
@end

// A boolean, an integer or a double, kept apart; numbers are equal by value (@1 and @1.0), a
// boolean only to a boolean.
@interface NSNumber : NSObject <NSCopying>
+ (NSNumber *)numberWithBool:(BOOL)value;
+ (NSNumber *)numberWithChar:(char)value;
+ (NSNumber *)numberWithUnsignedChar:(unsigned char)value;
+ (NSNumber *)numberWithShort:(short)value;
+ (NSNumber *)numberWithUnsignedShort:(unsigned short)value;
+ (NSNumber *)numberWithInt:(int)value;
+ (NSNumber *)numberWithUnsignedInt:(unsigned int)value;
+ (NSNumber *)numberWithLong:(long)value;
+ (NSNumber *)numberWithUnsignedLong:(unsigned long)value;
+ (NSNumber *)numberWithLongLong:(long long)value;
+ (NSNumber *)numberWithUnsignedLongLong:(unsigned long long)value;
+ (NSNumber *)numberWithFloat:(float)value;
+ (NSNumber *)numberWithDouble:(double)value;
+ (NSNumber *)numberWithInteger:(NSInteger)value;
+ (NSNumber *)numberWithUnsignedInteger:(NSUInteger)value;
- (BOOL)boolValue;
- (int)intValue;
- (long)longValue;
- (long long)longLongValue;
- (unsigned long)unsignedLongValue;
- (unsigned long long)unsignedLongLongValue;
- (float)floatValue;
- (double)doubleValue;
- (NSInteger)integerValue;
- (NSUInteger)unsignedIntegerValue;
- (NSString *)stringValue;
- (BOOL)isEqualToNumber:(NSNumber *)number;
@end

// Members are kept as values and become objects when read (a new object for a value, the same
// object for any other member), autoreleased. @[...] makes one.
@interface NSArray : NSObject <NSCopying, NSMutableCopying, NSFastEnumeration>
+ (instancetype)array;
+ (instancetype)arrayWithObjects:(const id[])objects count:(NSUInteger)count;
- (NSUInteger)count;
- (id)objectAtIndex:(NSUInteger)index;             // nil (and logged) beyond the end
- (id)objectAtIndexedSubscript:(NSUInteger)index;  // array[index]
- (BOOL)isEqualToArray:(NSArray *)other;
@end

// One thread at a time. Nil members and indexes beyond the end change nothing (logged).
@interface NSMutableArray : NSArray
- (void)addObject:(id)object;
- (void)insertObject:(id)object atIndex:(NSUInteger)index;
- (void)removeObjectAtIndex:(NSUInteger)index;
- (void)removeAllObjects;
- (void)setObject:(id)object atIndexedSubscript:(NSUInteger)index;  // array[index] = object
@end

// Text keys (another key is left out and logged), in insertion order; for ... in goes over the
// keys. @{...} makes one.
@interface NSDictionary : NSObject <NSCopying, NSMutableCopying, NSFastEnumeration>
+ (instancetype)dictionary;
+ (instancetype)dictionaryWithObjects:(const id[])objects
                              forKeys:(const id[])keys
                                count:(NSUInteger)count;
- (id)objectForKey:(id)key;
- (id)objectForKeyedSubscript:(id)key;  // dictionary[key]
- (NSUInteger)count;
- (NSArray *)allKeys;
- (BOOL)isEqualToDictionary:(NSDictionary *)other;
@end

// One thread at a time.
@interface NSMutableDictionary : NSDictionary
- (void)setObject:(id)object forKey:(id)key;
- (void)setObject:(id)object forKeyedSubscript:(id)key;  // dictionary[key] = object; nil removes
- (void)removeObjectForKey:(id)key;
- (void)removeAllObjects;
@end

@interface NSData : NSObject <NSCopying, NSMutableCopying>
+ (instancetype)data;
+ (instancetype)dataWithBytes:(const void *)bytes length:(NSUInteger)length;
- (const void *)bytes;
- (NSUInteger)length;
- (BOOL)isEqualToData:(NSData *)other;
@end

// One thread at a time.
@interface NSMutableData : NSData
- (void)appendBytes:(const void *)bytes length:(NSUInteger)length;
- (void)appendData:(NSData *)data;
- (void)setLength:(NSUInteger)length;  // cuts, or adds zero bytes
- (void *)mutableBytes;
@end

@interface NSURL : NSObject <NSCopying>
+ (instancetype)URLWithString:(NSString *)text;  // nil for text the URL parser refuses
- (NSString *)absoluteString;
@end

@interface NSDate : NSObject <NSCopying>
+ (instancetype)dateWithTimeIntervalSince1970:(NSTimeInterval)seconds;
+ (instancetype)dateWithTimeIntervalSinceNow:(NSTimeInterval)seconds;  // the platform's clock
- (NSTimeInterval)timeIntervalSince1970;
- (BOOL)isEqualToDate:(NSDate *)other;
@end

@interface NSError : NSObject <NSCopying>
+ (instancetype)errorWithDomain:(NSString *)domain
                           code:(NSInteger)code
                       userInfo:(NSDictionary *)userInfo;
- (NSString *)domain;
- (NSInteger)code;
- (NSDictionary *)userInfo;
- (NSString *)localizedDescription;
@end

// Blocks are objects: -copy gives a heap block the caller owns (as Block_copy does), -retain and
// -release count a heap block, and a block the caller keeps must be copied first.
@interface NSBlock : NSObject <NSCopying>
@end

// Writes the message `format` makes of the arguments (printf conversions, %@ for an object's
// description) to the system log and to stderr behind the date, the program's name and its
// process and thread ids, as the phone does.
void NSLog(NSString *format, ...) __attribute__((format(__NSString__, 1, 2)));
void NSLogv(NSString *format, va_list arguments) __attribute__((format(__NSString__, 1, 0)));

// An extension program's main: creates the principal class its bundle's Info.json names
// ("NSExtensionPrincipalClass") and runs it for one request (see grid-push-service --help).
int NSExtensionMain(int argc, char *argv[]);

// The main thread's run loop: running it runs what the platform hands to the main queue
// (completions of the kit's operations among them). Main thread only. Lives for the process.
@interface NSRunLoop : NSObject
+ (NSRunLoop *)mainRunLoop;
- (void)runUntilDate:(NSDate *)limit;
@end

#endif
