/* The kit from C through the runtime's C API only: objc_getClass, sel_registerName and
   objc_msg_lookup. Exits 0 when every check holds, 1 (naming the check) otherwise. */
#include <objc/message.h>
#include <objc/runtime.h>
#include <stdio.h>
#include <string.h>

/* Count of failed checks. main exits with 0 only when this is still zero after every check has
   run. */
static int failures = 0;

/* Prints the description of a failed check to stderr and counts it, but does not stop. One run
   therefore reports every failing check, not only the first. */
static void check(int ok, const char *what) {
  if (!ok) {
    fprintf(stderr, "c_api_test: FAILED: %s\n", what);
    ++failures;
  }
}

/* One function-pointer type per method signature used below. The implementation that
   objc_msg_lookup returns is cast to the exact argument and result types before it is called, so
   each argument and result is passed at its real width. */
typedef id (*ObjectMethod)(id, SEL);
typedef id (*ObjectMethod1)(id, SEL, id);
typedef id (*ObjectMethod2)(id, SEL, id, id);
typedef id (*TextMethod)(id, SEL, const char *);
typedef const char *(*CTextMethod)(id, SEL);
typedef BOOL (*BoolMethod)(id, SEL);
typedef long (*IntegerMethod)(id, SEL);
typedef long long (*LongLongMethod)(id, SEL);
typedef id (*NumberMethod)(id, SEL, long long);
typedef void (*VoidMethod)(id, SEL);

/* Sends a message that takes no arguments and answers an object. It registers or finds the
   selector by name, looks up the receiver's implementation, then calls it with the receiver and
   selector. */
static id send0(id receiver, const char *name) {
  SEL selector = sel_registerName(name);
  return ((ObjectMethod)objc_msg_lookup(receiver, selector))(receiver, selector);
}

static id send1(id receiver, const char *name, id argument) {
  SEL selector = sel_registerName(name);
  return ((ObjectMethod1)objc_msg_lookup(receiver, selector))(receiver, selector, argument);
}

/* Makes a string object from a C string by sending stringWithUTF8String: to the NSString class
   object. */
static id text(const char *value) {
  SEL selector = sel_registerName("stringWithUTF8String:");
  id cls = (id)objc_getClass("NSString");
  return ((TextMethod)objc_msg_lookup(cls, selector))(cls, selector, value);
}

static const char *utf8(id string) {
  SEL selector = sel_registerName("UTF8String");
  return ((CTextMethod)objc_msg_lookup(string, selector))(string, selector);
}

static id number(long long value) {
  SEL selector = sel_registerName("numberWithLongLong:");
  id cls = (id)objc_getClass("NSNumber");
  return ((NumberMethod)objc_msg_lookup(cls, selector))(cls, selector, value);
}

/* The pool is created first, so the autoreleased objects that the factory methods return are freed
   by the drain at the end. */
int main(void) {
  id pool = send0(send0((id)objc_getClass("NSAutoreleasePool"), "alloc"), "init");

  id pushClass = (id)objc_getClass("OVPush");
  check(pushClass != nil, "the class OVPush is registered");
  /* Without the class every later send would go to nil, so the test stops here with status 1. */
  if (!pushClass) return 1;
  check(strcmp(utf8(send0(pushClass, "sdkVersion")), "1.9.3.0") == 0, "+[OVPush sdkVersion]");
  id push = send0(pushClass, "shared");
  check(push == send0(pushClass, "shared"), "+[OVPush shared] is one object");
  SEL isPushEnabled = sel_registerName("isPushEnabled");
  check(((BoolMethod)objc_msg_lookup(push, isPushEnabled))(push, isPushEnabled) == YES,
        "-[OVPush isPushEnabled] starts on");

  /* A definition from a dictionary made in C. */
  id json = send0((id)objc_getClass("NSMutableDictionary"), "dictionary");
  /* Looked up once for this dictionary and reused for its three setObject:forKey: calls. */
  SEL setObject = sel_registerName("setObject:forKey:");
  ObjectMethod2 set = (ObjectMethod2)objc_msg_lookup(json, setObject);
  set(json, setObject, text("c-model"), text("id"));
  set(json, setObject, number(1999), text("alarmTime"));
  set(json, setObject, number(2), text("interruptionLevel"));
  /* The factory reads only the dictionary built here. The checks after it read id as a text,
     alarmTime through a long long pointer and interruptionLevel through a long pointer, matching
     each getter's result type. */
  id model =
      send1((id)objc_getClass("LocalPushModel"), "generatePushEntityFromJsonWithJsonDict:", json);
  check(strcmp(utf8(send0(model, "id")), "c-model") == 0, "the model's id");
  SEL alarmTime = sel_registerName("alarmTime");
  check(((LongLongMethod)objc_msg_lookup(model, alarmTime))(model, alarmTime) == 1999,
        "the model's alarm time");
  SEL level = sel_registerName("interruptionLevel");
  check(((IntegerMethod)objc_msg_lookup(model, level))(model, level) == 2,
        "the model's interruption level as an integer");

  /* A payload parsed from C, and messages to nil answer nil or 0. */
  id userInfo = send0((id)objc_getClass("NSMutableDictionary"), "dictionary");
  /* Looked up again, because the receiver is now the second dictionary. */
  set = (ObjectMethod2)objc_msg_lookup(userInfo, setObject);
  set(userInfo, setObject, text("p-c"), text("vmr_id"));
  id data = send1(send0((id)objc_getClass("OVPushData"), "alloc"), "initWithUserInfo:", userInfo);
  check(strcmp(utf8(send0(data, "pushId")), "p-c") == 0, "the payload's push id");
  /* The payload has no content-id key, and the parsed data answers the text "void" for it. */
  check(strcmp(utf8(send0(data, "contentId")), "void") == 0, "a missing content id is void");
  SEL style = sel_registerName("style");
  /* For a nil receiver, objc_msg_lookup still returns a callable implementation. Calling it must
     answer 0 for an integer result and nil for an object result. */
  check(((IntegerMethod)objc_msg_lookup(nil, style))(nil, style) == 0, "nil answers 0");
  check(send0(nil, "pushId") == nil, "nil answers nil");
  /* This object came from alloc and init, so it is released here. The autoreleased objects go with
     the pool. */
  send0(data, "release");

  /* The pool is drained before the summary line, so everything autoreleased above has been freed
     by then. */
  SEL drain = sel_registerName("drain");
  ((VoidMethod)objc_msg_lookup(pool, drain))(pool, drain);
  if (failures == 0) printf("c_api_test: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
