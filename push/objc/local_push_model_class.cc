// LocalPushModel and LocalPushConentModel in the object runtime. A content variant made from the
// runtime side holds a C++ model whose accessors go through the runtime when its class replaces
// them, so the scheduler reads a subclass's values. A setter given an object of another class
// refuses it (logged) and changes nothing; nil sets the field's empty or absent value.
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

// Set by registerLocalPushModelClasses and Nil until it runs; every lookup of a model in an
// instance and every instance made here uses these two classes.
Class gModel = Nil, gContentModel = Nil;

namespace {

// The variant boxed in `self`. Every caller treats a null result as nothing to read or write, so a
// getter answers nil and a setter does nothing.
std::shared_ptr<LocalPushConentModel> contentModelOf(id self) {
  return o::objectOf<LocalPushConentModel>(self, gContentModel);
}

// Each getter answers a new autoreleased string. An absent optional field reads as nil, while a
// present but empty one reads as an empty string.
id text(const std::string& value) { return o::makeString(value).autoreleased(); }
id optionalText(const std::optional<std::string>& value) { return value ? text(*value) : nil; }

// LocalPushConentModel's own accessors (the kit's behaviour, also for a subclass calling super).
id contentTitle(id self, SEL) {
  auto model = contentModelOf(self);
  return model ? text(model->LocalPushConentModel::title()) : nil;
}
// nil gives no value, so the title becomes "". An object of another class is refused and leaves
// the title as it was: setTitle:@5 logs and changes nothing.
void contentSetTitle(id self, SEL cmd, id value) {
  auto model = contentModelOf(self);
  auto title = textArgument(value, cmd);
  if (model && !title.refused) model->LocalPushConentModel::setTitle(title.value.value_or(""));
}
id contentContent(id self, SEL) {
  auto model = contentModelOf(self);
  return model ? text(model->LocalPushConentModel::content()) : nil;
}
// Same rules as setTitle: nil stores "", and a refused argument stores nothing.
void contentSetContent(id self, SEL cmd, id value) {
  auto model = contentModelOf(self);
  auto content = textArgument(value, cmd);
  if (model && !content.refused) {
    model->LocalPushConentModel::setContent(content.value.value_or(""));
  }
}
id contentLargeIcon(id self, SEL) {
  auto model = contentModelOf(self);
  return model ? optionalText(model->LocalPushConentModel::largeIcon()) : nil;
}
// Unlike the text fields, nil stays absent here: the empty optional is moved into the model rather
// than replaced by "".
void contentSetLargeIcon(id self, SEL cmd, id value) {
  auto model = contentModelOf(self);
  auto name = textArgument(value, cmd);
  if (model && !name.refused) model->LocalPushConentModel::setLargeIcon(std::move(name.value));
}
id contentContentImage(id self, SEL) {
  auto model = contentModelOf(self);
  return model ? optionalText(model->LocalPushConentModel::contentImage()) : nil;
}
void contentSetContentImage(id self, SEL cmd, id value) {
  auto model = contentModelOf(self);
  auto name = textArgument(value, cmd);
  if (model && !name.refused) model->LocalPushConentModel::setContentImage(std::move(name.value));
}
id contentSound(id self, SEL) {
  auto model = contentModelOf(self);
  return model ? optionalText(model->LocalPushConentModel::sound()) : nil;
}
void contentSetSound(id self, SEL cmd, id value) {
  auto model = contentModelOf(self);
  auto sound = textArgument(value, cmd);
  if (model && !sound.refused) model->LocalPushConentModel::setSound(std::move(sound.value));
}
// Declared ahead because the method declarations below must name them, and contentInit also needs
// RuntimeContentModel, which in turn needs those declarations.
id contentInit(id self, SEL);
id contentGenerate(id, SEL cmd, id jsonDict);

// Each declaration pairs a selector with its implementation. contentModelTable builds the class
// from these, and RuntimeContentModel forwards by them, so a selector's text exists only here.
const o::MethodDecl kContentInit{"init", &contentInit};
const o::MethodDecl kContentGenerate{"generatePushEntityFromJsonWithJsonDict:", &contentGenerate};
const o::MethodDecl kTitle{"title", &contentTitle};
const o::MethodDecl kSetTitle{"setTitle:", &contentSetTitle};
const o::MethodDecl kContent{"content", &contentContent};
const o::MethodDecl kSetContent{"setContent:", &contentSetContent};
const o::MethodDecl kLargeIcon{"largeIcon", &contentLargeIcon};
const o::MethodDecl kSetLargeIcon{"setLargeIcon:", &contentSetLargeIcon};
const o::MethodDecl kContentImage{"contentImage", &contentContentImage};
const o::MethodDecl kSetContentImage{"setContentImage:", &contentSetContentImage};
const o::MethodDecl kSound{"sound", &contentSound};
const o::MethodDecl kSetSound{"setSound:", &contentSetSound};

// The C++ variant of an instance made from the runtime side: each accessor a subclass replaces
// is read or written through the runtime.
class RuntimeContentModel final : public LocalPushConentModel {
 public:
  // Bound to the instance in contentInit. It decides per selector whether the instance's class
  // replaces the kit's method.
  RuntimeSelf runtime;

  // When the class replaces `title`, the answer is copied into titleCache_ so a reference can be
  // returned. Otherwise the base field is read, e.g. a plain instance whose title was set to "Hi"
  // returns "Hi" from the model.
  const std::string& title() const override {
    if (forwardText(kTitle, titleCache_)) return titleCache_;
    return LocalPushConentModel::title();
  }
  // A forwarded setter leaves the base field to the replacing method; only a subclass that calls
  // super reaches contentSetTitle and stores the value.
  void setTitle(std::string value) override {
    if (!forwardSet(kSetTitle, value)) LocalPushConentModel::setTitle(std::move(value));
  }
  const std::string& content() const override {
    if (forwardText(kContent, contentCache_)) return contentCache_;
    return LocalPushConentModel::content();
  }
  void setContent(std::string value) override {
    if (!forwardSet(kSetContent, value)) LocalPushConentModel::setContent(std::move(value));
  }
  const std::optional<std::string>& largeIcon() const override {
    if (forwardOptional(kLargeIcon, largeIconCache_)) return largeIconCache_;
    return LocalPushConentModel::largeIcon();
  }
  void setLargeIcon(std::optional<std::string> value) override {
    if (!forwardSet(kSetLargeIcon, value)) LocalPushConentModel::setLargeIcon(std::move(value));
  }
  const std::optional<std::string>& contentImage() const override {
    if (forwardOptional(kContentImage, contentImageCache_)) return contentImageCache_;
    return LocalPushConentModel::contentImage();
  }
  void setContentImage(std::optional<std::string> value) override {
    if (!forwardSet(kSetContentImage, value)) {
      LocalPushConentModel::setContentImage(std::move(value));
    }
  }
  const std::optional<std::string>& sound() const override {
    if (forwardOptional(kSound, soundCache_)) return soundCache_;
    return LocalPushConentModel::sound();
  }
  void setSound(std::optional<std::string> value) override {
    if (!forwardSet(kSetSound, value)) LocalPushConentModel::setSound(std::move(value));
  }

 private:
  // A replaced getter's result lives in its field's cache until that getter is read again (the
  // model is used on one thread at a time); a text getter answering no text reads as empty.
  bool forwardText(const o::MethodDecl<id>& getter, std::string& cache) const {
    // A replaced getter answering nil or a non-string yields "", not a stale cache value.
    return runtime.forward(getter, [&](auto send) { cache = o::stringFrom(send()).value_or(""); });
  }
  bool forwardOptional(const o::MethodDecl<id>& getter, std::optional<std::string>& cache) const {
    // Here a non-string answer stays absent (nullopt), matching the optional field.
    return runtime.forward(getter, [&](auto send) { cache = o::stringFrom(send()); });
  }
  // The text setters pass a std::string, which converts to a present optional, so setTitle("")
  // sends an empty string, never nil. Only an absent optional sends nil.
  bool forwardSet(const o::MethodDecl<void, id>& setter, const std::optional<std::string>& value) {
    return runtime.forward(setter,
                           [&](auto send) { send(value ? o::makeString(*value).get() : id(nil)); });
  }

  // Mutable because the getters are const but must store the forwarded answer.
  mutable std::string titleCache_, contentCache_;
  mutable std::optional<std::string> largeIconCache_, contentImageCache_, soundCache_;
};

// The variant is bound to `self` before being boxed, so later forwarding can reach the instance.
// The box holds it as the base type that contentModelOf asks for.
id contentInit(id self, SEL) {
  auto model = std::make_shared<RuntimeContentModel>();
  model->runtime.bind(self);
  o::setBox(self, std::make_unique<o::ObjectBox<LocalPushConentModel>>(std::move(model)));
  return self;
}

// The instance for a variant: the runtime instance it was made by, else a new one sharing it.
StrongRef contentModelInstance(const std::shared_ptr<LocalPushConentModel>& model) {
  // Only a variant made by contentInit carries a runtime binding. Any other variant, or one whose
  // binding yields no instance, gets a new instance that shares the same model, so writes through
  // either side reach one object.
  if (auto* bound = dynamic_cast<RuntimeContentModel*>(model.get())) {
    if (auto instance = bound->runtime.instance()) return instance;
  }
  return o::makeInstance(gContentModel,
                         std::make_unique<o::ObjectBox<LocalPushConentModel>>(model));
}

// A JSON dictionary argument: nil or another class (logged) reads as an empty dictionary, whose
// every key is missing, so the factory gives its defaults.
platform::Dictionary jsonArgument(id jsonDict, SEL selector) {
  // Example: a string passed as jsonDict is logged and then read as {}, so every field takes the
  // factory's default. nil gives {} without a log.
  auto dictionary = o::dictionaryFrom(jsonDict);
  if (!dictionary && jsonDict) logWrongClass(selector, "NSDictionary", jsonDict);
  return dictionary.value_or(platform::Dictionary());
}

// The receiver is ignored, and the answer is always built on gContentModel unless the variant is
// already bound to an instance.
id contentGenerate(id, SEL cmd, id jsonDict) {
  return contentModelInstance(
             LocalPushConentModel::generatePushEntityFromJson(jsonArgument(jsonDict, cmd)))
      .autoreleased();
}

// LocalPushModel
std::shared_ptr<LocalPushModel> modelOf(id self) {
  return o::objectOf<LocalPushModel>(self, gModel);
}

// The model is moved into shared ownership that the new instance's box holds.
StrongRef modelInstance(LocalPushModel model) {
  return o::makeInstance(gModel, std::make_unique<o::ObjectBox<LocalPushModel>>(
                                     std::make_shared<LocalPushModel>(std::move(model))));
}

// Unlike the content variant, this model has no runtime binding: its C++ accessors read its own
// fields even when a subclass replaces the methods.
id modelInit(id self, SEL) {
  o::setBox(self,
            std::make_unique<o::ObjectBox<LocalPushModel>>(std::make_shared<LocalPushModel>()));
  return self;
}
id modelGenerate(id, SEL cmd, id jsonDict) {
  return modelInstance(LocalPushModel::generatePushEntityFromJson(jsonArgument(jsonDict, cmd)))
      .autoreleased();
}

// Gives `fallback` when `self` holds no model, e.g. alarmTime on an instance of another class
// reads 0.
template <typename Read, typename T>
T withModel(id self, Read read, T fallback) {
  auto model = modelOf(self);
  return model ? read(*model) : fallback;
}

id modelId(id self, SEL) {
  return withModel(
      self, [](const LocalPushModel& m) { return text(m.id()); }, id(nil));
}
// Same rules as the content setters: nil stores "", and a refused argument stores nothing.
void modelSetId(id self, SEL cmd, id value) {
  auto model = modelOf(self);
  auto identifier = textArgument(value, cmd);
  if (model && !identifier.refused) model->setId(identifier.value.value_or(""));
}
long long modelAlarmTime(id self, SEL) {
  return withModel(
      self, [](const LocalPushModel& m) { return static_cast<long long>(m.alarmTime()); }, 0LL);
}
// Scalar setters pass the value through unchecked; only a missing model stops them.
void modelSetAlarmTime(id self, SEL, long long value) {
  if (auto model = modelOf(self)) model->setAlarmTime(value);
}
BOOL modelIsRepeat(id self, SEL) {
  return withModel(
      self, [](const LocalPushModel& m) { return m.isRepeat() ? YES : NO; }, NO);
}
// Any nonzero BOOL counts as true.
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
// A fresh dictionary is built on each call, so an empty message reads as an empty dictionary, not
// nil.
id modelExtensionMessage(id self, SEL) {
  auto model = modelOf(self);
  if (!model) return nil;
  platform::Dictionary message;
  for (const auto& [key, value] : model->extensionMessage()) message.set(key, value);
  return o::makeDictionary(std::move(message)).autoreleased();
}
// A dictionary of texts; nil empties the message. Anything else (another class, or a member
// that is no text) is refused.
void modelSetExtensionMessage(id self, SEL cmd, id value) {
  // Every member is checked before setExtensionMessage runs, so a partial message is never stored.
  // {"a": "x", "b": @1} logs the refusal and leaves the old message untouched.
  auto model = modelOf(self);
  auto dictionary = argument(value, &o::dictionaryFrom, cmd, "NSDictionary");
  if (!model || dictionary.refused) return;
  std::map<std::string, std::string> message;
  for (const auto& [key, member] : dictionary.value.value_or(platform::Dictionary())) {
    if (!member.asString()) return logRefused(cmd, "NSDictionary of texts", value);
    message[key] = *member.asString();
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
// Each variant is turned into its instance. A variant bound by contentInit returns its own
// instance, so identity survives a set followed by a get; any other variant gets a new instance on
// every call.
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
// A dictionary of LocalPushConentModel; nil empties the map. Anything else (another class, or a
// member of another class) is refused. Each variant keeps its instance alive while the model
// holds it.
void modelSetContentMap(id self, SEL cmd, id value) {
  // As with setExtensionMessage, the whole dictionary is checked before anything is stored.
  auto model = modelOf(self);
  auto dictionary = argument(value, &o::dictionaryFrom, cmd, "NSDictionary");
  if (!model || dictionary.refused) return;
  LocalPushModel::ContentMap map;
  for (const auto& [key, member] : dictionary.value.value_or(platform::Dictionary())) {
    // A member that is not a LocalPushConentModel instance, such as a string, yields null here and
    // refuses the whole dictionary.
    auto variant =
        o::retainingObjectOf<LocalPushConentModel>(o::objectInValue(member), gContentModel);
    if (!variant) {
      return logRefused(cmd, "NSDictionary of LocalPushConentModel", value);
    }
    map[key] = std::move(variant);
  }
  model->setContentMap(std::move(map));
}
long modelInterruptionLevel(id self, SEL) {
  return withModel(
      self, [](const LocalPushModel& m) { return static_cast<long>(m.interruptionLevel()); }, 0L);
}
// A bare integer: kept as it is; a level other than 2 is scheduled as active.
void modelSetInterruptionLevel(id self, SEL, long value) {
  if (auto model = modelOf(self)) {
    // The cast keeps any long unchanged, with no range check here.
    model->setInterruptionLevel(static_cast<PushInterruptionLevel>(value));
  }
}

const o::MethodDecl kModelInit{"init", &modelInit};
const o::MethodDecl kModelGenerate{"generatePushEntityFromJsonWithJsonDict:", &modelGenerate};
const o::MethodDecl kId{"id", &modelId};
const o::MethodDecl kSetId{"setId:", &modelSetId};
const o::MethodDecl kAlarmTime{"alarmTime", &modelAlarmTime};
const o::MethodDecl kSetAlarmTime{"setAlarmTime:", &modelSetAlarmTime};
const o::MethodDecl kIsRepeat{"isRepeat", &modelIsRepeat};
const o::MethodDecl kSetIsRepeat{"setIsRepeat:", &modelSetIsRepeat};
const o::MethodDecl kRepeatInterval{"repeatInterval", &modelRepeatInterval};
const o::MethodDecl kSetRepeatInterval{"setRepeatInterval:", &modelSetRepeatInterval};
const o::MethodDecl kExtensionMessage{"extensionMessage", &modelExtensionMessage};
const o::MethodDecl kSetExtensionMessage{"setExtensionMessage:", &modelSetExtensionMessage};
const o::MethodDecl kDisturbType{"disturbType", &modelDisturbType};
const o::MethodDecl kSetDisturbType{"setDisturbType:", &modelSetDisturbType};
const o::MethodDecl kContentMap{"contentMap", &modelContentMap};
const o::MethodDecl kSetContentMap{"setContentMap:", &modelSetContentMap};
const o::MethodDecl kInterruptionLevel{"interruptionLevel", &modelInterruptionLevel};
const o::MethodDecl kSetInterruptionLevel{"setInterruptionLevel:", &modelSetInterruptionLevel};

}  // namespace

// Exposes the boxed model to the kit's other files. Callers must handle null for nil or an object
// of another class.
std::shared_ptr<LocalPushModel> localPushModelFrom(id object) { return modelOf(object); }

// Class name, superclass and the instance methods, then the factory selector in a list of its own.
KitTable contentModelTable() {
  return {{"LocalPushConentModel", "NSObject",
           o::entries(kContentInit, kTitle, kSetTitle, kContent, kSetContent, kLargeIcon,
                      kSetLargeIcon, kContentImage, kSetContentImage, kSound, kSetSound),
           o::entries(kContentGenerate)}};
}

KitTable modelTable() {
  return {{"LocalPushModel", "NSObject",
           o::entries(kModelInit, kId, kSetId, kAlarmTime, kSetAlarmTime, kIsRepeat, kSetIsRepeat,
                      kRepeatInterval, kSetRepeatInterval, kExtensionMessage, kSetExtensionMessage,
                      kDisturbType, kSetDisturbType, kContentMap, kSetContentMap,
                      kInterruptionLevel, kSetInterruptionLevel),
           o::entries(kModelGenerate)}};
}

ORVANTA_OBJC_CLASS_SYMBOL(LocalPushConentModel);
ORVANTA_OBJC_CLASS_SYMBOL(LocalPushModel);

// Both globals are assigned only here. Until this runs, the accessors above find no model and the
// class functions below answer Nil.
void registerLocalPushModelClasses() {
  gContentModel = o::registerClass(contentModelTable().table);
  gModel = o::registerClass(modelTable().table);
}

}  // namespace pushkit::objc

namespace pushkit {
// Nil before registerLocalPushModelClasses has run.
Class LocalPushModelClass() { return objc::gModel; }
Class LocalPushConentModelClass() { return objc::gContentModel; }
}  // namespace pushkit
