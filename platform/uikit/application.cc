/*
 * Implements the application singleton for a simulator. Its state lives in one process-wide State
 * guarded by a mutex, while the badge number is kept in a UserDefaults suite under the application
 * directory. A URL's answer comes first from overrides set by setURLAnswer, then from the device
 * profile, then from built-in defaults, and opened URLs are recorded for inspection.
 * Remote-notification registration reads the profile and reports to the delegate on the main
 * queue. The background and active notifications are posted only when the state actually changes,
 * and scenes are kept in a list without duplicates.
 */
#include "platform/uikit/application.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/crypto/md5.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/ui_scene.h"

namespace platform {

namespace {

// Everything the application object tracks; each field is read and written only with `mutex` held.
struct State {
  std::mutex mutex;
  // Held weakly, so the application never keeps its delegate alive; delegate() locks it to a
  // shared_ptr before use.
  std::weak_ptr<UIApplicationDelegate> delegate;
  // Per-scheme overrides. A stored nullopt counts as no override, so setURLAnswer(scheme, nullopt)
  // falls back to the profile and the defaults.
  std::map<std::string, std::optional<UIApplication::URLAnswer>> answers;
  std::vector<std::string> opened;
  // Set once a registration produces a token. A later failed registration does not clear it.
  bool registered = false;
  std::vector<std::shared_ptr<UIScene>> scenes;
  UIApplication::State appState = UIApplication::State::active;
};

constexpr const char* kBadgeKey = "applicationIconBadgeNumber";

// The app's own system state, kept in its data folder.
UserDefaults& systemStore() {
  return UserDefaults::suite(FileManager::defaultManager().applicationDirectory() / "System" /
                             "application.sqlite");
}

// Posts `name` from the main thread, with the application object as sender.
void postOnMain(const char* name) {
  auto post = [name] { NotificationCenter::defaultCenter().post(name, &UIApplication::shared()); };
  if (isMainThread()) {
    post();
  } else {
    // From any other thread the post is queued, so it happens after this call returns.
    DispatchQueue::main().async(post);
  }
}

State& state() {
  // Allocated and never deleted, so the state stays usable by code that runs during static
  // destruction at exit.
  static auto* instance = new State;
  return *instance;
}

// Maps the profile's strings to answers. A missing value, a non-string or any other text gives
// nullopt, which lets answerFor fall through to its defaults.
std::optional<UIApplication::URLAnswer> parseAnswer(const Value* value) {
  const std::string* text = value ? value->asString() : nullptr;
  if (!text) return std::nullopt;
  if (*text == "opens") return UIApplication::URLAnswer::opens;
  if (*text == "fails") return UIApplication::URLAnswer::fails;
  if (*text == "cannotOpen") return UIApplication::URLAnswer::cannotOpen;
  return std::nullopt;
}

UIApplication::URLAnswer answerFor(const std::string& scheme) {
  {
    std::lock_guard lock(state().mutex);
    auto it = state().answers.find(scheme);
    if (it != state().answers.end() && it->second) return *it->second;
  }
  auto profile = DeviceProfile::current();
  const Value* answers = profile.raw.find("openURLAnswers");
  if (auto answer = parseAnswer(answers ? (*answers)[scheme] : nullptr)) return *answer;
  // Example: with no override and no profile entry, "https" opens and "mailto" cannot open.
  const bool known = scheme == "app-settings" || scheme == "http" || scheme == "https";
  return known ? UIApplication::URLAnswer::opens : UIApplication::URLAnswer::cannotOpen;
}

// Two hex digits per byte: "0aff" gives {0x0a, 0xff}. Empty, odd-length or unparsable input gives
// nullopt.
std::optional<Data> hexBytes(const std::string& hex) {
  if (hex.empty() || hex.size() % 2) return std::nullopt;
  Data out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    unsigned value = 0;
    if (std::sscanf(hex.substr(i, 2).c_str(), "%2x", &value) != 1) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(value));
  }
  return out;
}

// 32 bytes that stay the same for one app in one simulator home.
Data derivedDeviceToken() {
  const std::string seed = Bundle::main().bundleIdentifier() + "\n" + platformHome().string();
  Data token;
  // Two 16-byte MD5 digests of the seed with different suffixes make the 32 bytes. The same bundle
  // identifier and home always give the same token.
  for (const char* half : {"\n1", "\n2"}) {
    auto digest = Insecure::MD5::hash(seed + half);
    token.insert(token.end(), digest.begin(), digest.end());
  }
  return token;
}

}  // namespace

// Default no-ops, so a delegate overrides only the callbacks it needs.
void UIApplicationDelegate::didRegisterForRemoteNotificationsWithDeviceToken(UIApplication&,
                                                                             const Data&) {}
void UIApplicationDelegate::didFailToRegisterForRemoteNotificationsWithError(UIApplication&,
                                                                             const Error&) {}

UIApplication& UIApplication::shared() {
  static auto* application = new UIApplication;
  return *application;
}

void UIApplication::setDelegate(std::weak_ptr<UIApplicationDelegate> delegate) {
  std::lock_guard lock(state().mutex);
  state().delegate = std::move(delegate);
}

std::shared_ptr<UIApplicationDelegate> UIApplication::delegate() const {
  std::lock_guard lock(state().mutex);
  // Empty when no delegate was set or the delegate has been destroyed.
  return state().delegate.lock();
}

bool UIApplication::canOpenURL(const URL& url) const {
  // Both opens and fails count as openable; only cannotOpen returns false.
  return answerFor(url.scheme()) != URLAnswer::cannotOpen;
}

void UIApplication::open(const URL& url, const Dictionary&, std::function<void(bool)> completion) {
  // A fails answer reports false without recording the URL.
  const bool opened = answerFor(url.scheme()) == URLAnswer::opens;
  if (opened) {
    std::lock_guard lock(state().mutex);
    state().opened.push_back(url.absoluteString());
  }
  if (!completion) return;
  // The completion always runs later on the main queue, even when the URL was not opened.
  DispatchQueue::main().async([completion = std::move(completion), opened] { completion(opened); });
}

void UIApplication::registerForRemoteNotifications() {
  auto profile = DeviceProfile::current();
  const Value* outcome = profile.raw.find("remoteNotificationRegistration");
  // Registration fails only when the profile's entry is the string "fail".
  const bool fails = outcome && outcome->asString() && *outcome->asString() == "fail";
  std::optional<Data> token;
  if (!fails) {
    const Value* hex = profile.raw.find("deviceToken");
    token = hex && hex->asString() ? hexBytes(*hex->asString()) : std::nullopt;
    // A missing or malformed deviceToken falls back to the derived token, so registration only
    // fails when the profile says so.
    if (!token) token = derivedDeviceToken();
  }
  // Runs on the main queue, so the delegate is called there and already sees `registered` set.
  DispatchQueue::main().async([token = std::move(token)] {
    auto& application = UIApplication::shared();
    if (token) {
      std::lock_guard lock(state().mutex);
      state().registered = true;
    }
    auto delegate = application.delegate();
    // Without a delegate the outcome is dropped, though a success still marks the app as
    // registered.
    if (!delegate) return;
    if (token) {
      delegate->didRegisterForRemoteNotificationsWithDeviceToken(application, *token);
    } else {
      Error error{"NSCocoaErrorDomain", 3010, {}};
      error.userInfo.set(NSLocalizedDescriptionKey,
                         "remote notifications are not supported in the simulator");
      delegate->didFailToRegisterForRemoteNotificationsWithError(application, error);
    }
  });
}

bool UIApplication::isRegisteredForRemoteNotifications() const {
  std::lock_guard lock(state().mutex);
  return state().registered;
}

long UIApplication::applicationIconBadgeNumber() const {
  // A negative stored value reads as 0.
  return static_cast<long>(std::max<std::int64_t>(systemStore().integerForKey(kBadgeKey), 0));
}

bool UIApplication::setApplicationIconBadgeNumber(long number) {
  // A negative number is stored as 0. Returns whether the store accepted the write.
  return systemStore().set(Value(std::max(number, 0L)), kBadgeKey);
}

UIApplication::State UIApplication::applicationState() const {
  std::lock_guard lock(state().mutex);
  return state().appState;
}

void UIApplication::enterBackground() {
  {
    std::lock_guard lock(state().mutex);
    // Returning early when already in the background keeps repeated calls from posting the
    // notification again.
    if (state().appState == State::background) return;
    state().appState = State::background;
  }
  // Posted after the lock is released: on the main thread observers run synchronously, and any
  // observer that calls applicationState would block on the non-recursive mutex if it were still
  // held.
  postOnMain(UIApplicationDidEnterBackgroundNotification);
}

void UIApplication::becomeActive() {
  {
    std::lock_guard lock(state().mutex);
    if (state().appState == State::active) return;
    state().appState = State::active;
  }
  postOnMain(UIApplicationDidBecomeActiveNotification);
}

void UIApplication::setURLAnswer(std::string scheme, std::optional<URLAnswer> answer) {
  std::lock_guard lock(state().mutex);
  // Overwrites any earlier answer for the scheme.
  state().answers[std::move(scheme)] = answer;
}

std::vector<std::string> UIApplication::openedURLs() const {
  std::lock_guard lock(state().mutex);
  // Returns a copy, so callers can read it without holding the lock.
  return state().opened;
}

std::vector<std::shared_ptr<UIScene>> UIApplication::connectedScenes() const {
  std::lock_guard lock(state().mutex);
  return state().scenes;
}

void UIApplication::connectScene(std::shared_ptr<UIScene> scene) {
  // A null scene is ignored, and a scene that is already connected is not added twice (scenes are
  // compared by pointer).
  if (!scene) return;
  std::lock_guard lock(state().mutex);
  auto& scenes = state().scenes;
  if (std::find(scenes.begin(), scenes.end(), scene) == scenes.end()) {
    scenes.push_back(std::move(scene));
  }
}

void UIApplication::disconnectScene(const UIScene& scene) {
  std::shared_ptr<UIScene> released;  // let go of outside the lock
  // The guard is declared after `released`, so it unlocks first, and the scene reference taken
  // from the list drops outside the mutex.
  std::lock_guard lock(state().mutex);
  auto& scenes = state().scenes;
  auto it =
      std::find_if(scenes.begin(), scenes.end(), [&](const auto& s) { return s.get() == &scene; });
  // A scene that is not connected is ignored.
  if (it == scenes.end()) return;
  released = std::move(*it);
  scenes.erase(it);
}

}  // namespace platform
