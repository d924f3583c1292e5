// Shared pieces of the push kit tests: a fresh simulator home and main bundle pointing at a
// loopback backend, the kit log captured, a recording delegate and controllable clients.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaPushKit/ov_push_logger.h"
#include "OrvantaPushKit/ov_push_request.h"
#include "OrvantaPushKit/push_delegate.h"
#include "platform/attribution/attribution_client.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/json.h"
#include "platform/messaging/messaging_client.h"
#include "platform/testing/temp_home.h"
#include "push_backend.h"

namespace pushtest {

using namespace std::chrono_literals;

inline constexpr const char* kProductionId = "prod-7";
inline constexpr const char* kKeyId = "key-3";
inline constexpr const char* kSecret = "s3cr3t-value";

// Pumps the main queue until `predicate` holds (5 s at most).
inline bool pumpUntil(const std::function<bool()>& predicate) {
  return platform::RunLoop::runMainUntil(predicate, 5s);
}

// Which queue a fake client calls its completions on.
enum class CallbackQueue { inline_, main, global };

inline void callOn(CallbackQueue queue, std::function<void()> work) {
  switch (queue) {
    case CallbackQueue::inline_:
      work();
      break;
    case CallbackQueue::main:
      platform::DispatchQueue::main().async(std::move(work));
      break;
    case CallbackQueue::global:
      platform::DispatchQueue::global().async(std::move(work));
      break;
  }
}

// A messaging client whose answers and callback queue the test sets.
class FakeMessagingClient final : public platform::MessagingClient {
 public:
  std::optional<std::string> nextToken = "reg-token-1";
  std::optional<platform::Error> fetchError;
  std::optional<platform::Error> deleteError;
  CallbackQueue queue = CallbackQueue::inline_;
  std::atomic<int> fetches{0}, deletions{0};
  std::atomic<bool> callbackOnMain{false};

  void setAPNSToken(std::optional<platform::Data> token) override {
    std::lock_guard lock(mutex_);
    apns_ = std::move(token);
  }
  std::optional<platform::Data> apnsToken() const override {
    std::lock_guard lock(mutex_);
    return apns_;
  }
  void token(TokenCompletion completion) override {
    ++fetches;
    auto token = nextToken;
    auto error = fetchError;
    callOn(queue, [this, completion, token, error] {
      callbackOnMain = platform::isMainThread();
      completion(token, error);
    });
  }
  void deleteToken(DeleteCompletion completion) override {
    ++deletions;
    auto error = deleteError;
    callOn(queue, [completion, error] { completion(error); });
  }

 private:
  mutable std::mutex mutex_;
  std::optional<platform::Data> apns_;
};

// An attribution client that records what it was given.
class FakeAttributionClient final : public platform::AttributionClient {
 public:
  std::vector<platform::Data> registered;
  std::optional<bool> sandbox;
  void registerUninstall(const platform::Data& token) override { registered.push_back(token); }
  void setUseUninstallSandbox(bool useSandbox) override { sandbox = useSandbox; }
};

// A delegate that records every event with the thread it came on.
class RecordingDelegate final : public pushkit::PushDelegate {
 public:
  struct Event {
    std::string name;
    platform::Dictionary parameters;
    bool onMain;
  };
  void logEvent(const std::string& name, const platform::Dictionary& parameters) override {
    std::lock_guard lock(mutex_);
    events_.push_back({name, parameters, platform::isMainThread()});
  }
  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : events()) out.push_back(e.name);
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

// One backend per test program (stopping a server waits for idle keep-alive connections);
// each test resets it.
inline pushtools::PushBackend& sharedBackend() {
  static auto* backend = [] {
    auto* b = new pushtools::PushBackend({kProductionId, kKeyId, kSecret});
    if (!b->start()) ADD_FAILURE() << "the loopback backend cannot listen";
    return b;
  }();
  return *backend;
}

// A fresh world per test: simulator home, device profile, main bundle (its Info.json points the
// kit at the loopback backend), credentials, clients and the kit log (on, empty).
class PushKitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    useTestDevice();
    backend_.reset();
    pushkit::PushCredentials::set(kProductionId, kKeyId, kSecret);
    platform::MessagingClient::setShared(messaging_);
    platform::AttributionClient::setShared(attribution_);
    pushkit::PushDelegateReference::set(delegate_);
    pushkit::OVPushLogger::setIsEnabled(true);
    pushkit::OVPushLogger::setAllLog("");
    pushkit::OVPushLogger::setLogAddedHandler(nullptr);
  }

  void TearDown() override {
    // Let replies still in flight land before the world goes away.
    platform::RunLoop::drainMain();
    pushkit::OVPushLogger::setIsEnabled(false);
    pushkit::OVPushLogger::setLogAddedHandler(nullptr);
    pushkit::PushDelegateReference::set({});
    platform::MessagingClient::setShared(nullptr);
    platform::AttributionClient::setShared(nullptr);
    pushkit::PushCredentials::set("", "", "");
    platform::DeviceProfile::setCurrent(std::nullopt);
  }

  // The test device (system 17.4, de_DE, Europe/Berlin) and app (version 3.2.0, en and de).
  void useTestDevice() {
    platform::DeviceProfile profile;
    profile.locale = "de_DE";
    profile.timeZone = "Europe/Berlin";
    platform::DeviceProfile::setCurrent(profile);
    writeBundle(backend_.baseURL());
  }

  // Writes a main bundle whose backend URL is `backendURL` and makes it the main bundle.
  void writeBundle(const std::string& backendURL, const std::string& version = "3.2.0") {
    auto folder = home_.path() / ("Bundle-" + std::to_string(bundles_++));
    std::filesystem::create_directories(folder / "strings");
    platform::Dictionary info{
        {"CFBundleIdentifier", "com.orvanta.pushtest"},
        {"CFBundleShortVersionString", version},
        {"OVPushBackendURL", backendURL},
        {"OVPushTrackingURL", backendURL + pushtools::PushBackend::kTrackingPath}};
    std::ofstream(folder / "Info.json")
        << *platform::JSONSerialization::data(platform::Value(std::move(info)));
    std::ofstream(folder / "strings" / "en.json") << "{}";
    std::ofstream(folder / "strings" / "de.json") << "{}";
    platform::Bundle::setMain(folder);
  }

  // The events of one name the delegate received.
  std::vector<RecordingDelegate::Event> events(const std::string& name) const {
    std::vector<RecordingDelegate::Event> out;
    for (auto& e : delegate_->events()) {
      if (e.name == name) out.push_back(e);
    }
    return out;
  }

  // The messages of the kit log, in order.
  static std::vector<std::string> logLines() {
    std::vector<std::string> lines;
    const std::string all = pushkit::OVPushLogger::allLog();
    std::size_t start = 0;
    while (start < all.size()) {
      std::size_t end = all.find("\n\n", start);
      if (end == std::string::npos) end = all.size();
      lines.push_back(all.substr(start, end - start));
      start = end + 2;
    }
    return lines;
  }
  // Whether some log message starts with `prefix`.
  static bool logged(const std::string& prefix) {
    for (const auto& line : logLines()) {
      if (line.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
  // How many requests the kit sent (each logs a line starting with "调用").
  static int requestsLogged() {
    int count = 0;
    for (const auto& line : logLines()) count += line.rfind("调用", 0) == 0;
    return count;
  }

  platform::testing::TempHome home_;
  int bundles_ = 0;
  pushtools::PushBackend& backend_ = sharedBackend();
  std::shared_ptr<FakeMessagingClient> messaging_ = std::make_shared<FakeMessagingClient>();
  std::shared_ptr<FakeAttributionClient> attribution_ = std::make_shared<FakeAttributionClient>();
  std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
};

}  // namespace pushtest
