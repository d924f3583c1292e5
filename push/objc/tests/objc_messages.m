// The messages every Objective-C developer sends, written in Objective-C against the installed
// headers' view of the kit. Each function runs one behaviour's checks and reports each failed
// check through `fail`; objc_messages_test.cc runs them as tests.
#include <Block.h>
#include <OrvantaPushKit/OrvantaPushKit.h>
#include <limits.h>
#include <string.h>

typedef void (*ObjcFail)(const char *what);

static void check(ObjcFail fail, BOOL ok, const char *what) {
  if (!ok) fail(what);
}

// A class of the app's own with copying properties (this runtime has no default synthesis:
// properties name their variables).
@interface Holder : NSObject {
  NSString *_name;
  NSArray *_list;
  NSNumber *_count;
}
@property(copy) NSString *name;
@property(nonatomic, copy) NSArray *list;
@property(retain) NSNumber *count;
@end

@implementation Holder
@synthesize name = _name, list = _list, count = _count;
- (void)dealloc {
  [_name release];
  [_list release];
  [_count release];
  [super dealloc];
}
@end

void objcValuesAreEqualByValue(ObjcFail fail) {
  @autoreleasepool {
    NSMutableString *mutableText = [[@"ab" mutableCopy] autorelease];
    unsigned char bytes[] = {1, 2, 3};
    NSObject *object = [[NSObject new] autorelease];
    const struct {
      id a;
      id b;
      BOOL equal;
      const char *what;
    } pairs[] = {
        {@"ab", [NSString stringWithUTF8String:"ab"], YES, "a literal and a made string"},
        {@"ab", mutableText, YES, "a literal and a mutable string"},
        {@"ab", @"ac", NO, "two texts"},
        {@1, @1.0, YES, "an integer and the same double"},
        {@1, @2, NO, "two integers"},
        {@YES, @YES, YES, "two booleans"},
        {@YES, @1, NO, "a boolean and an integer"},
        {@"1", @1, NO, "a text and a number"},
        {@[ @1, @"x" ], @[ @1.0, @"x" ], YES, "arrays of equal members"},
        {@[ @1 ], @[ @1, @2 ], NO, "arrays of different lengths"},
        {@{@"a" : @1, @"b" : @2}, @{@"b" : @2, @"a" : @1}, YES, "dictionaries in any order"},
        {@{@"a" : @1}, @{@"a" : @2}, NO, "dictionaries of different values"},
        {[NSData dataWithBytes:bytes length:3], [NSData dataWithBytes:bytes length:3], YES,
         "equal bytes"},
        {[NSData dataWithBytes:bytes length:3], [NSData dataWithBytes:bytes length:2], NO,
         "different bytes"},
        {[NSDate dateWithTimeIntervalSince1970:5], [NSDate dateWithTimeIntervalSince1970:5], YES,
         "equal dates"},
        {[NSURL URLWithString:@"https://x.example/a"], [NSURL URLWithString:@"https://x.example/a"],
         YES, "equal URLs"},
        {object, object, YES, "an object and itself"},
        {object, [[NSObject new] autorelease], NO, "two objects"},
    };
    for (size_t i = 0; i < sizeof pairs / sizeof pairs[0]; ++i) {
      check(fail, [pairs[i].a isEqual:pairs[i].b] == pairs[i].equal, pairs[i].what);
      check(fail, [pairs[i].b isEqual:pairs[i].a] == pairs[i].equal, pairs[i].what);
      if (pairs[i].equal) {
        check(fail, [pairs[i].a hash] == [pairs[i].b hash], pairs[i].what);
      }
    }
    check(fail, [@"ab" isEqualToString:mutableText], "isEqualToString:");
    check(fail, [@1 isEqualToNumber:@1.0], "isEqualToNumber:");
    check(fail, ![@1 isEqual:nil], "nothing is equal to nil");
  }
}

void objcCopiesFollowMutability(ObjcFail fail) {
  @autoreleasepool {
    unsigned char bytes[] = {7, 8};
    NSArray *immutables = @[
      @"text", @42, @[ @1 ], @{@"k" : @"v"}, [NSData dataWithBytes:bytes length:2],
      [NSDate dateWithTimeIntervalSince1970:1], [NSURL URLWithString:@"https://x.example"]
    ];
    for (id value in immutables) {
      const NSUInteger before = [value retainCount];
      id copy = [value copy];
      check(fail, copy == value, "an immutable value is its own copy");
      check(fail, [value retainCount] == before + 1, "its copy is one more reference");
      [copy release];
    }

    NSMutableString *text = [[@"abc" mutableCopy] autorelease];
    check(fail, [text isKindOfClass:[NSMutableString class]], "mutableCopy of a string");
    NSString *frozen = [[text copy] autorelease];
    [text appendString:@"def"];
    check(fail, [frozen isEqualToString:@"abc"] && [text isEqualToString:@"abcdef"],
          "a copy keeps the text it was made with");
    check(fail, ![frozen isKindOfClass:[NSMutableString class]], "copy of a mutable string");

    NSMutableArray *list = [[@[ @1, @2 ] mutableCopy] autorelease];
    [list addObject:@3];
    NSArray *listCopy = [[list copy] autorelease];
    [list removeObjectAtIndex:0];
    check(fail, [listCopy count] == 3 && [list count] == 2, "a mutable array and its copy");
    check(fail, ![listCopy isKindOfClass:[NSMutableArray class]], "copy of a mutable array");

    NSMutableDictionary *table = [[@{@"a" : @1} mutableCopy] autorelease];
    [table setObject:@2 forKey:@"b"];
    NSDictionary *tableCopy = [[table copy] autorelease];
    [table removeObjectForKey:@"a"];
    check(fail, [tableCopy count] == 2 && [table count] == 1, "a mutable dictionary and its copy");

    NSMutableData *data = [[[NSData dataWithBytes:bytes length:2] mutableCopy] autorelease];
    [data appendBytes:bytes length:1];
    check(fail, [data length] == 3 && ((const unsigned char *)[data bytes])[2] == 7,
          "mutableCopy of data appends");
  }
}

void objcCopyPropertyKeepsItsOwnCopy(ObjcFail fail) {
  @autoreleasepool {
    Holder *holder = [[[Holder alloc] init] autorelease];
    NSMutableString *name = [[@"Ada" mutableCopy] autorelease];
    NSMutableArray *list = [[@[ @1 ] mutableCopy] autorelease];
    holder.name = name;
    holder.list = list;
    holder.count = @3;
    [name appendString:@" Lovelace"];
    [list addObject:@2];
    check(fail, [holder.name isEqualToString:@"Ada"], "a copy property keeps its own text");
    check(fail, [holder.list count] == 1, "a copy property keeps its own array");
    check(fail, [holder.count intValue] == 3, "a retain property");
    holder.name = nil;
    check(fail, holder.name == nil, "a copy property set to nil");
  }
}

void objcIntrospectionAndPerform(ObjcFail fail) {
  @autoreleasepool {
    NSMutableArray *list = [NSMutableArray array];
    check(fail, [list isKindOfClass:[NSArray class]], "isKindOfClass:");
    check(fail, [list isMemberOfClass:[NSMutableArray class]], "isMemberOfClass: its class");
    check(fail, ![list isMemberOfClass:[NSArray class]], "isMemberOfClass: a superclass");
    check(fail, [list superclass] == [NSArray class], "-superclass");
    check(fail, [NSMutableArray superclass] == [NSArray class], "+superclass");
    check(fail, [NSMutableArray isSubclassOfClass:[NSObject class]], "+isSubclassOfClass:");
    check(fail, [list self] == list, "-self");
    check(fail, [[NSString description] isEqualToString:@"NSString"], "+description");
    check(fail, [list respondsToSelector:@selector(addObject:)], "respondsToSelector:");
    check(fail, ![@1 respondsToSelector:@selector(addObject:)], "respondsToSelector: no");

    NSDictionary *table = @{@"k" : @"v"};
    check(fail, [[table performSelector:@selector(objectForKey:) withObject:@"k"] isEqual:@"v"],
          "performSelector:withObject:");
    NSMutableDictionary *mutableTable = [NSMutableDictionary dictionary];
    [mutableTable performSelector:@selector(setObject:forKey:) withObject:@1 withObject:@"n"];
    check(fail, [[mutableTable objectForKey:@"n"] isEqual:@1],
          "performSelector:withObject:withObject:");
    check(fail, [[list performSelector:@selector(description)] isEqual:@"[]"],
          "performSelector: answering an object");
  }
}

void objcFastEnumeration(ObjcFail fail) {
  @autoreleasepool {
    NSMutableArray *numbers = [NSMutableArray array];
    for (int i = 0; i < 40; ++i) [numbers addObject:@(i)];  // more than one batch
    long sum = 0, seen = 0;
    for (NSNumber *number in numbers) {
      sum += [number longValue];
      ++seen;
    }
    check(fail, seen == 40 && sum == 780, "every member of a long array, once");

    NSMutableString *order = [NSMutableString string];
    for (NSString *key in @{@"b" : @1, @"a" : @2, @"c" : @3}) [order appendString:key];
    check(fail, [order isEqualToString:@"bac"], "a dictionary's keys in its order");

    long pairs = 0;
    for (id outer in @[ @1, @2, @3 ]) {
      for (id inner in @[ @"x", @"y" ]) {
        if ([outer intValue] == 3) break;
        pairs += [inner length];
      }
    }
    check(fail, pairs == 4, "nested loops with break");
    for (id never in [NSArray array]) check(fail, never == nil, "an empty array gives nothing");
  }
}

void objcSubscriptMessages(ObjcFail fail) {
  @autoreleasepool {
    // clang reads collection[key] as pointer arithmetic for the GNU runtime: the subscripting
    // messages are sent by name.
    NSArray *list = @[ @"zero", @"one" ];
    NSDictionary *table = @{@"k" : @"v"};
    check(fail, [[list objectAtIndexedSubscript:1] isEqual:@"one"], "objectAtIndexedSubscript:");
    check(fail, [list objectAtIndexedSubscript:2] == nil, "beyond the end is nil");
    check(fail, [[table objectForKeyedSubscript:@"k"] isEqual:@"v"], "objectForKeyedSubscript:");
    NSMutableDictionary *mutableTable = [[table mutableCopy] autorelease];
    [mutableTable setObject:@"w" forKeyedSubscript:@"x"];
    [mutableTable setObject:nil forKeyedSubscript:@"k"];
    check(fail, [mutableTable isEqual:@{@"x" : @"w"}],
          "setObject:forKeyedSubscript: (nil removes)");
    NSMutableArray *mutableList = [[list mutableCopy] autorelease];
    [mutableList setObject:@"two" atIndexedSubscript:2];
    [mutableList setObject:@"ONE" atIndexedSubscript:1];
    [mutableList setObject:@"far" atIndexedSubscript:9];
    check(fail, [mutableList isEqual:@[ @"zero", @"ONE", @"two" ]],
          "setObject:atIndexedSubscript:");
  }
}

void objcBoxedLiterals(ObjcFail fail) {
  @autoreleasepool {
    check(fail, [@YES boolValue] && ![@NO boolValue], "@YES and @NO");
    check(fail, [[@YES description] isEqualToString:@"true"], "@YES is a boolean");
    BOOL flag = YES;
    check(fail, [@(flag) isEqual:@YES], "@(BOOL)");
    check(fail, [@('c') intValue] == 'c', "@(char)");
    check(fail, [@((unsigned char)200) intValue] == 200, "@(unsigned char)");
    check(fail, [@((short)-3) intValue] == -3, "@(short)");
    check(fail, [@((unsigned short)60000) intValue] == 60000, "@(unsigned short)");
    check(fail, [@(-7) intValue] == -7 && [@(7u) intValue] == 7, "@(int), @(unsigned int)");
    check(fail, [@(-8L) longValue] == -8 && [@(8UL) unsignedLongValue] == 8, "@(long)");
    check(fail, [@(-9LL) longLongValue] == -9, "@(long long)");
    check(fail, [@(ULLONG_MAX) unsignedLongLongValue] == ULLONG_MAX, "@(unsigned long long)");
    check(fail, [@(1.5f) floatValue] == 1.5f && [@(2.25) doubleValue] == 2.25,
          "@(float), @(double)");
    NSInteger integer = -11;
    NSUInteger count = 12;
    check(fail, [@(integer) integerValue] == -11 && [@(count) unsignedIntegerValue] == 12,
          "@(NSInteger), @(NSUInteger)");
  }
}

void objcLog(void) {
  @autoreleasepool {
    NSLog(@"%@ has %d items, %s, %.1f, %5.2f%%, %ld, %@", @"list", 3, "c text", 2.5, 12.345,
          (long)-4, nil);
  }
}

// Blocks the kit hands out are autoreleased: copied, they outlive their pool, by -copy or
// Block_copy alike.
void objcKitBlocksCanBeKept(ObjcFail fail) {
  __block int added = 0;
  void (^kept)(void) = nil;
  void (^keptByFunction)(void) = nil;
  [OVPushLogger setLogAddedHandler:^{
    ++added;
  }];
  @autoreleasepool {
    kept = [[OVPushLogger logAddedHandler] copy];
    keptByFunction = Block_copy([OVPushLogger logAddedHandler]);
  }
  kept();
  keptByFunction();
  check(fail, added == 2, "+logAddedHandler copied and called after its pool");
  [kept release];
  Block_release(keptByFunction);
  [OVPushLogger setLogAddedHandler:nil];

  __block int delivered = 0;
  OVNotificationService *service = [[OVNotificationService alloc] init];
  [service setContentHandler:^(UNNotificationContent *content) {
    delivered += content != nil;
  }];
  void (^handler)(UNNotificationContent *) = nil;
  @autoreleasepool {
    handler = [[service contentHandler] copy];
  }
  @autoreleasepool {
    UNMutableNotificationContent *content =
        [[[UNMutableNotificationContent alloc] init] autorelease];
    handler(content);
  }
  check(fail, delivered == 1, "-contentHandler copied and called after its pool");
  [handler release];
  [service release];

  // The app's own blocks: a stack block's copy is a heap block the caller owns, counted by
  // -retain and -release; a global block is its own copy.
  int captured = 5;
  __block int sum = 0;
  void (^onStack)(void) = ^{
    sum += captured;
  };
  void (^onHeap)(void) = [onStack copy];
  check(fail, [onHeap retainCount] == 1, "a copied block has one reference");
  [onHeap retain];
  check(fail, [onHeap retainCount] == 2, "-retain counts a heap block");
  [onHeap release];
  onHeap();
  [onHeap release];
  check(fail, sum == 5, "the copy runs the block");
  void (^global)(void) = ^{
  };
  check(fail, [global copy] == global, "a global block is its own copy");
  check(fail, [onStack isKindOfClass:[NSBlock class]], "blocks are NSBlock objects");
}

// Shared instances ignore releases their holders do not own, as the platform's singletons do.
void objcSharedInstancesIgnoreReleases(ObjcFail fail) {
  @autoreleasepool {
    id shared[] = {[OVPush shared],
                   [UIApplication sharedApplication],
                   [NSRunLoop mainRunLoop],
                   [UNUserNotificationCenter currentNotificationCenter]};
    for (size_t i = 0; i < sizeof shared / sizeof shared[0]; ++i) {
      [shared[i] release];
      [shared[i] release];
      [[shared[i] retain] autorelease];
      check(fail, [shared[i] retainCount] == (NSUInteger)ULONG_MAX, "retainCount of a shared one");
    }
    // Memory a freed facade would leave is handed out again here.
    for (int i = 0; i < 64; ++i) [[[OVPush alloc] init] release];
    check(fail, [OVPush shared] == shared[0], "+shared is the same object");
    check(fail, [[OVPush shared] isKindOfClass:[OVPush class]], "the shared facade is intact");
    check(fail, [[OVPush sdkVersion] isEqualToString:@"1.9.3.0"], "the facade class answers");
  }
}

// Ends the process, as a message no class understands does: 0 an instance, 1 a class, 2 a copy
// of an object that cannot be copied.
void objcSendUnknownSelector(int which) {
  @autoreleasepool {
    switch (which) {
      case 0:
        [@1 performSelector:sel_registerName("frobnicate:") withObject:nil];
        break;
      case 1:
        [NSString performSelector:sel_registerName("frobnicate")];
        break;
      default:
        [[[NSObject new] autorelease] copy];
        break;
    }
  }
}

// Ends the process: the array changes while a loop goes over it.
void objcMutateWhileEnumerating(void) {
  @autoreleasepool {
    NSMutableArray *list = [NSMutableArray arrayWithObjects:(const id[]) { @1, @2 } count:2];
    for (id member in list) [list addObject:member];
  }
}
