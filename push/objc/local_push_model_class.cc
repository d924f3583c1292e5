// LocalPushModel and LocalPushConentModel in the object runtime. A content variant made from the
// runtime side holds a C++ model whose accessors go through the runtime when its class replaces
// them, so the scheduler reads a subclass's values.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "OrvantaPushKit/local_push_model.h"
#include "OrvantaPushKit/runtime_classes.h"
#include "kit_classes.h"
#include "platform/objc/box.h"
#include "platform/objc/class_table.h"
#include "platform/objc/foundation.h"
#include "runtime_self.h"

namespace pushkit::objc {

namespace o = platform::objc;

Class gModel = Nil, gContentModel = Nil;

namespace {

std::shared_ptr<LocalPushConentModel> contentModelOf(id self) {
  return o::objectOf<LocalPushConentModel>(self, gContentModel);
}

id text(const std::string& value) { return o::makeString(value).autoreleased(); }
id optionalText(const std::optional<std::string>& value) { return value ? text(*value) : nil; }

// LocalPushConentModel's own accessors (the kit's behaviour, also for a subclass calling super).
id contentTitle(id self, SEL) {
  auto model = contentModelOf(self);
  return model ? text(model->LocalPushConentModel::title()) : nil;
}
void contentSetTitle(id self, SEL, id value) {
  if (auto model = contentModelOf(self)) {
    model->LocalPushConentModel::setTitle(textArgument(value, "setTitle:").value_or(""));
  }
}
id contentContent(id self, SEL) {
  auto model = contentModelOf(self);
  return model ? text(model->LocalPushConentModel::content()) : nil;
}
void contentSetContent(id self, SEL, id value) {
  if (auto model = contentModelOf(self)) {
    model->LocalPushConentModel::setContent(textArgument(value, "setContent:").value_or(""));
  }
}
id contentLargeIcon(id self, SEL) {
  auto model = contentModelOf(self);
  return model ? optionalText(model->LocalPushConentModel::largeIcon()) : nil;
}
void contentSetLargeIcon(id self, SEL, id value) {
  if (auto model = contentModelOf(self)) {
    model->LocalPushConentModel::setLargeIcon(textArgument(value, "setLargeIcon:"));
  }
}
id contentContentImage(id self, SEL) {
  auto model = contentModelOf(self);
  return model ? optionalText(model->LocalPushConentModel::contentImage()) : nil;
}
void contentSetContentImage(id self, SEL, id value) {
  if (auto model = contentModelOf(self)) {
    model->LocalPushConentModel::setContentImage(textArgument(value, "setContentImage:"));
  }
}
id contentSound(id self, SEL) {
  auto model = contentModelOf(self);
  return model ? optionalText(model->LocalPushConentModel::sound()) : nil;
}
void contentSetSound(id self, SEL, id value) {
  if (auto model = contentModelOf(self)) {
    model->LocalPushConentModel::setSound(textArgument(value, "setSound:"));
  }
}

// The C++ variant of an instance made from the runtime side.
class RuntimeContentModel final : public LocalPushConentModel {
 public:
  RuntimeSelf runtime;

  const std::string& title() const override {
    static SEL name = o::selector("title");
    if (forwardText(name, implementationOf(&contentTitle), titleCache_)) return titleCache_;
    return LocalPushConentModel::title();
  }
  void setTitle(std::string value) override {
    static SEL name = o::selector("setTitle:");
    if (!forwardSet(name, implementationOf(&contentSetTitle), value)) {
      LocalPushConentModel::setTitle(std::move(value));
    }
  }
  const std::string& content() const override {
    static SEL name = o::selector("content");
    if (forwardText(name, implementationOf(&contentContent), contentCache_)) return contentCache_;
    return LocalPushConentModel::content();
  }
  void setContent(std::string value) override {
    static SEL name = o::selector("setContent:");
    if (!forwardSet(name, implementationOf(&contentSetContent), value)) {
      LocalPushConentModel::setContent(std::move(value));
    }
  }
  const std::optional<std::string>& largeIcon() const override {
    static SEL name = o::selector("largeIcon");
    if (forwardOptional(name, implementationOf(&contentLargeIcon), largeIconCache_)) {
      return largeIconCache_;
    }
    return LocalPushConentModel::largeIcon();
  }
  void setLargeIcon(std::optional<std::string> value) override {
    static SEL name = o::selector("setLargeIcon:");
    if (!forwardSet(name, implementationOf(&contentSetLargeIcon), value)) {
      LocalPushConentModel::setLargeIcon(std::move(value));
    }
  }
  const std::optional<std::string>& contentImage() const override {
    static SEL name = o::selector("contentImage");
    if (forwardOptional(name, implementationOf(&contentContentImage), contentImageCache_)) {
      return contentImageCache_;
    }
    return LocalPushConentModel::contentImage();
  }
  void setContentImage(std::optional<std::string> value) override {
    static SEL name = o::selector("setContentImage:");
    if (!forwardSet(name, implementationOf(&contentSetContentImage), value)) {
      LocalPushConentModel::setContentImage(std::move(value));
    }
  }
  const std::optional<std::string>& sound() const override {
    static SEL name = o::selector("sound");
    if (forwardOptional(name, implementationOf(&contentSound), soundCache_)) return soundCache_;
    return LocalPushConentModel::sound();
  }
  void setSound(std::optional<std::string> value) override {
    static SEL name = o::selector("setSound:");
    if (!forwardSet(name, implementationOf(&contentSetSound), value)) {
      LocalPushConentModel::setSound(std::move(value));
    }
  }

 private:
  // A replaced getter's result lives in its field's cache until that getter is read again (the
  // model is used on one thread at a time).
  bool forwardText(SEL name, IMP base, std::string& cache) const {
    auto self = runtime.overriding(name, base);
    if (!self) return false;
    o::AutoreleasePool pool;
    cache = o::stringFrom(o::send<id>(self.get(), name)).value_or("");
    return true;
  }
  bool forwardOptional(SEL name, IMP base, std::optional<std::string>& cache) const {
    auto self = runtime.overriding(name, base);
    if (!self) return false;
    o::AutoreleasePool pool;
    cache = o::stringFrom(o::send<id>(self.get(), name));
    return true;
  }
  bool forwardSet(SEL name, IMP base, const std::optional<std::string>& value) {
    auto self = runtime.overriding(name, base);
    if (!self) return false;
    o::AutoreleasePool pool;
    auto instance = value ? o::makeString(*value) : StrongRef();
    o::send<void>(self.get(), name, instance.get());
    return true;
  }

  mutable std::string titleCache_, contentCache_;
  mutable std::optional<std::string> largeIconCache_, contentImageCache_, soundCache_;
};

id contentInit(id self, SEL) {
  auto model = std::make_shared<RuntimeContentModel>();
  model->runtime.bind(self);
  o::setBox(self, std::make_unique<o::ObjectBox<LocalPushConentModel>>(std::move(model)));
  return self;
}

// The instance for a variant: the runtime instance it was made by, else a new one sharing it.
StrongRef contentModelInstance(const std::shared_ptr<LocalPushConentModel>& model) {
  if (auto* bound = dynamic_cast<RuntimeContentModel*>(model.get())) {
    if (auto instance = bound->runtime.instance()) return instance;
  }
  return o::makeInstance(gContentModel,
                         std::make_unique<o::ObjectBox<LocalPushConentModel>>(model));
}

// A JSON dictionary argument: nil or another class reads as an empty dictionary, whose every key
// is missing, so the factory gives its defaults.
platform::Dictionary jsonArgument(id jsonDict) {
  auto dictionary = o::dictionaryFrom(jsonDict);
  if (!dictionary && jsonDict) {
    logWrongClass("generatePushEntityFromJsonWithJsonDict:", "NSDictionary", jsonDict);
  }
  return dictionary.value_or(platform::Dictionary());
}

id contentGenerate(id, SEL, id jsonDict) {
  return contentModelInstance(
             LocalPushConentModel::generatePushEntityFromJson(jsonArgument(jsonDict)))
      .autoreleased();
}

// LocalPushModel
std::shared_ptr<LocalPushModel> modelOf(id self) {
  return o::objectOf<LocalPushModel>(self, gModel);
}

StrongRef modelInstance(LocalPushModel model) {
  return o::makeInstance(gModel, std::make_unique<o::ObjectBox<LocalPushModel>>(
                                     std::make_shared<LocalPushModel>(std::move(model))));
}

id modelInit(id self, SEL) {
  o::setBox(self,
            std::make_unique<o::ObjectBox<LocalPushModel>>(std::make_shared<LocalPushModel>()));
  return self;
}
id modelGenerate(id, SEL, id jsonDict) {
  return modelInstance(LocalPushModel::generatePushEntityFromJson(jsonArgument(jsonDict)))
      .autoreleased();
}

template <typename Read, typename T>
T withModel(id self, Read read, T fallback) {
  auto model = modelOf(self);
  return model ? read(*model) : fallback;
}

id modelId(id self, SEL) {
  return withModel(
      self, [](const LocalPushModel& m) { return text(m.id()); }, id(nil));
}
void modelSetId(id self, SEL, id value) {
  if (auto model = modelOf(self)) model->setId(textArgument(value, "setId:").value_or(""));
}
long long modelAlarmTime(id self, SEL) {
  return withModel(
      self, [](const LocalPushModel& m) { return static_cast<long long>(m.alarmTime()); }, 0LL);
}
void modelSetAlarmTime(id self, SEL, long long value) {
  if (auto model = modelOf(self)) model->setAlarmTime(value);
}
BOOL modelIsRepeat(id self, SEL) {
  return withModel(
      self, [](const LocalPushModel& m) { return m.isRepeat() ? YES : NO; }, NO);
}
void modelSetIsRepeat(id self, SEL, BOOL value) {
  if (auto model = modelOf(self)) model->setIsRepeat(value != NO);
}
long long modelRepeatInterval(id self, SEL) {
  return withModel(
      self, [](const LocalPushModel& m) { return static_cast<long long>(m.repeatInterval()); },
      0LL);
}
void modelSetRepeatInterval(id self, SEL, long long value) {
  if (auto model = modelOf(self)) model->setRepeatInterval(value);
}
id modelExtensionMessage(id self, SEL) {
  auto model = modelOf(self);
  if (!model) return nil;
  platform::Dictionary message;
  for (const auto& [key, value] : model->extensionMessage()) message.set(key, value);
  return o::makeDictionary(std::move(message)).autoreleased();
}
// The factory's rule: a dictionary whose values are all text; anything else is the empty one.
void modelSetExtensionMessage(id self, SEL, id value) {
  auto model = modelOf(self);
  if (!model) return;
  std::map<std::string, std::string> message;
  auto dictionary = o::dictionaryFrom(value);
  if (!dictionary && value) logWrongClass("setExtensionMessage:", "NSDictionary", value);
  if (dictionary) {
    for (const auto& [key, member] : *dictionary) {
      if (!member.asString()) {
        logWrongClass("setExtensionMessage:", "NSDictionary of texts", value);
        message.clear();
        break;
      }
      message[key] = *member.asString();
    }
  }
  model->setExtensionMessage(std::move(message));
}
long modelDisturbType(id self, SEL) {
  return withModel(
      self, [](const LocalPushModel& m) { return static_cast<long>(m.disturbType()); }, 0L);
}
void modelSetDisturbType(id self, SEL, long value) {
  if (auto model = modelOf(self)) model->setDisturbType(value);
}
id modelContentMap(id self, SEL) {
  auto model = modelOf(self);
  if (!model) return nil;
  platform::Dictionary map;
  for (const auto& [key, variant] : model->contentMap()) {
    auto instance = contentModelInstance(variant);
    map.set(key, o::valueFrom(instance.get()));
  }
  return o::makeDictionary(std::move(map)).autoreleased();
}
// Members that are no LocalPushConentModel are left out, as the factory leaves out members that
// are no objects. Each variant keeps its instance alive while the model holds it.
void modelSetContentMap(id self, SEL, id value) {
  auto model = modelOf(self);
  if (!model) return;
  LocalPushModel::ContentMap map;
  auto dictionary = o::dictionaryFrom(value);
  if (!dictionary && value) logWrongClass("setContentMap:", "NSDictionary", value);
  if (dictionary) {
    for (const auto& [key, member] : *dictionary) {
      auto variant =
          o::retainingObjectOf<LocalPushConentModel>(o::objectInValue(member), gContentModel);
      if (!variant) {
        logWrongClass("setContentMap:", "NSDictionary of LocalPushConentModel", value);
        continue;
      }
      map[key] = std::move(variant);
    }
  }
  model->setContentMap(std::move(map));
}
long modelInterruptionLevel(id self, SEL) {
  return withModel(
      self, [](const LocalPushModel& m) { return static_cast<long>(m.interruptionLevel()); }, 0L);
}
// A bare integer: kept as it is; a level other than 2 is scheduled as active.
void modelSetInterruptionLevel(id self, SEL, long value) {
  if (auto model = modelOf(self))
    model->setInterruptionLevel(static_cast<PushInterruptionLevel>(value));
}

}  // namespace

std::shared_ptr<LocalPushModel> localPushModelFrom(id object) { return modelOf(object); }

void registerLocalPushModelClasses() {
  gContentModel =
      o::registerClass({"LocalPushConentModel",
                        "NSObject",
                        {
                            o::method("init", &contentInit),
                            o::method("title", &contentTitle),
                            o::method("setTitle:", &contentSetTitle),
                            o::method("content", &contentContent),
                            o::method("setContent:", &contentSetContent),
                            o::method("largeIcon", &contentLargeIcon),
                            o::method("setLargeIcon:", &contentSetLargeIcon),
                            o::method("contentImage", &contentContentImage),
                            o::method("setContentImage:", &contentSetContentImage),
                            o::method("sound", &contentSound),
                            o::method("setSound:", &contentSetSound),
                        },
                        {o::method("generatePushEntityFromJsonWithJsonDict:", &contentGenerate)}});
  gModel =
      o::registerClass({"LocalPushModel",
                        "NSObject",
                        {
                            o::method("init", &modelInit),
                            o::method("id", &modelId),
                            o::method("setId:", &modelSetId),
                            o::method("alarmTime", &modelAlarmTime),
                            o::method("setAlarmTime:", &modelSetAlarmTime),
                            o::method("isRepeat", &modelIsRepeat),
                            o::method("setIsRepeat:", &modelSetIsRepeat),
                            o::method("repeatInterval", &modelRepeatInterval),
                            o::method("setRepeatInterval:", &modelSetRepeatInterval),
                            o::method("extensionMessage", &modelExtensionMessage),
                            o::method("setExtensionMessage:", &modelSetExtensionMessage),
                            o::method("disturbType", &modelDisturbType),
                            o::method("setDisturbType:", &modelSetDisturbType),
                            o::method("contentMap", &modelContentMap),
                            o::method("setContentMap:", &modelSetContentMap),
                            o::method("interruptionLevel", &modelInterruptionLevel),
                            o::method("setInterruptionLevel:", &modelSetInterruptionLevel),
                        },
                        {o::method("generatePushEntityFromJsonWithJsonDict:", &modelGenerate)}});
}

}  // namespace pushkit::objc

namespace pushkit {
Class LocalPushModelClass() { return objc::gModel; }
Class LocalPushConentModelClass() { return objc::gContentModel; }
}  // namespace pushkit

extern "C" [[gnu::used, gnu::visibility("default")]] const char __objc_class_name_LocalPushModel =
    0;
extern "C"
    [[gnu::used, gnu::visibility("default")]] const char __objc_class_name_LocalPushConentModel = 0;
