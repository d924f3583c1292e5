/* A C caller of the push kit outside the project, through the runtime's C API only
   (objc_getClass, sel_registerName, objc_msg_lookup): it names no symbol of the kit, and the
   link (with --as-needed) keeps the kit anyway. Exits 0 when every check holds, 1 naming a
   failed one. */
#include <objc/message.h>
#include <objc/runtime.h>
#include <stdio.h>
#include <string.h>

typedef id (*ObjectMethod)(id, SEL);
typedef id (*ObjectMethod2)(id, SEL, id, id);
typedef id (*TextMethod)(id, SEL, const char *);
typedef const char *(*CTextMethod)(id, SEL);
typedef void (*VoidMethod)(id, SEL);

static int failures = 0;

static void check(int ok, const char *what) {
  printf("%s: %s\n", ok ? "ok" : "FAILED", what);
  if (!ok) ++failures;
}

static id send0(id receiver, const char *name) {
  SEL selector = sel_registerName(name);
  return ((ObjectMethod)objc_msg_lookup(receiver, selector))(receiver, selector);
}

static id text(const char *value) {
  SEL selector = sel_registerName("stringWithUTF8String:");
  id cls = (id)objc_getClass("NSString");
  return ((TextMethod)objc_msg_lookup(cls, selector))(cls, selector, value);
}

static const char *utf8(id string) {
  SEL selector = sel_registerName("UTF8String");
  return string ? ((CTextMethod)objc_msg_lookup(string, selector))(string, selector) : "";
}

int main(void) {
  id pool = send0(send0((id)objc_getClass("NSAutoreleasePool"), "alloc"), "init");
  id pushClass = (id)objc_getClass("OVPush");
  check(pushClass != nil, "the class OVPush is registered");
  if (!pushClass) return 1;
  check(strcmp(utf8(send0(pushClass, "sdkVersion")), "1.9.3.0") == 0, "+[OVPush sdkVersion]");

  id json = send0((id)objc_getClass("NSMutableDictionary"), "dictionary");
  SEL setObject = sel_registerName("setObject:forKey:");
  ((ObjectMethod2)objc_msg_lookup(json, setObject))(json, setObject, text("c-model"), text("id"));
  SEL generate = sel_registerName("generatePushEntityFromJsonWithJsonDict:");
  id modelClass = (id)objc_getClass("LocalPushModel");
  id model =
      ((id(*)(id, SEL, id))objc_msg_lookup(modelClass, generate))(modelClass, generate, json);
  check(strcmp(utf8(send0(model, "id")), "c-model") == 0, "a local notification from C");

  SEL drain = sel_registerName("drain");
  ((VoidMethod)objc_msg_lookup(pool, drain))(pool, drain);
  return failures == 0 ? 0 : 1;
}
