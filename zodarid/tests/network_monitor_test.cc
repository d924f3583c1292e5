/*
 * Tests the network monitor against a hand-fed path source. Each test installs a factory so the
 * monitor's path source reads from a shared PathFeed, sets the simulated telephony answer through
 * DeviceProfile, and sends paths. It then pumps the main queue so each update and any event it
 * queues both run. The fixture subscribes to statusPublisher and records each change as "old>new",
 * the status() value read inside the callback, and whether every callback ran on the main thread.
 * The tests cover the raw-value mapping, which paths and technologies give which status, event
 * timing, stop and release, and shared() giving one unstarted monitor across threads.
 */
#include "OrvantaZodaRid/network_monitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "network_monitor_internal.h"
#include "platform/foundation/environment.h"
#include "platform/testing/manual_path_source.h"

namespace {

using namespace std::chrono_literals;
using platform::DeviceProfile;
using platform::DispatchQueue;
using platform::NWPath;
using platform::RunLoop;
using platform::testing::satisfiedPath;
using platform::testing::unsatisfiedPath;
using zodarid::NetworkMonitor;
using zodarid::NetworkStatus;
using zodarid::NetworkStatusChange;
using Type = platform::NWInterface::InterfaceType;

// "old>new" for one published change.
std::string text(NetworkStatus oldStatus, NetworkStatus newStatus) {
  // Both raw values are turned into std::string, so the result uses exactly the strings checked in
  // RawValuesAreExactAndCaseSensitive; for example, unset then unavailable gives
  // "unset>no_network".
  return std::string(rawValue(oldStatus)) + ">" + std::string(rawValue(newStatus));
}

// The telephony answer of the simulated device: nothing, or one technology per service.
void setTechnologies(std::optional<std::vector<std::string>> technologies) {
  // The key is set only when a vector is given. So nullopt leaves the profile without a
  // dictionary, while an empty vector still gives an empty dictionary, and UpdateRules tests these
  // two cases apart.
  DeviceProfile profile;
  if (technologies) {
    platform::Dictionary services;
    for (std::size_t i = 0; i < technologies->size(); ++i) {
      // Each technology gets its own key built from its index, so entries never collide; with two
      // technologies the keys end in 0 and 1.
      services.set("000000010" + std::to_string(i), (*technologies)[i]);
    }
    profile.raw.set("serviceCurrentRadioAccessTechnology", std::move(services));
  }
  // Replaces whatever profile an earlier step set; the monitor reads it only when a path update is
  // handled (see TechnologyIsReadOnlyOnPathUpdates).
  DeviceProfile::setCurrent(profile);
}

// Round-trips every status through its raw string and back, then checks that near misses do not
// parse.
TEST(NetworkStatus, RawValuesAreExactAndCaseSensitive) {
  const std::vector<std::pair<NetworkStatus, std::string>> cases = {
      {NetworkStatus::wifi, "wifi"},     {NetworkStatus::cellular2G, "2G"},
      {NetworkStatus::cellular3G, "3G"}, {NetworkStatus::cellular4G, "4G"},
      {NetworkStatus::cellular5G, "5G"}, {NetworkStatus::unavailable, "no_network"},
      {NetworkStatus::unset, "unset"},
  };
  for (const auto& [status, raw] : cases) {
    SCOPED_TRACE(raw);
    EXPECT_EQ(zodarid::rawValue(status), raw);
    EXPECT_EQ(zodarid::NetworkStatusFromRaw(raw), status);
  }
  // A trailing space, other letter cases, a space in place of the underscore, the empty string and
  // an unlisted word must all give nullopt, so parsing is exact.
  for (const char* other : {"wifi ", "WIFI", "Wifi", "4g", "no network", "", "cellular"}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(zodarid::NetworkStatusFromRaw(other), std::nullopt);
  }
}

// A fresh monitor fed by hand, with a subscriber that records every change and what status()
// read when it arrived.
class NetworkMonitorTest : public ::testing::Test {
 protected:
  // The factory is set before makeNetworkMonitor so any path source the monitor builds reads from
  // feed_. The profile is cleared so no technology from an earlier test or case leaks in.
  void SetUp() override {
    feed_ = std::make_shared<platform::testing::PathFeed>();
    platform::NWPathMonitor::setPathSourceFactory(
        [feed = feed_] { return std::make_unique<platform::testing::ManualPathSource>(feed); });
    setTechnologies(std::nullopt);
    monitor_ = zodarid::internal::makeNetworkMonitor();
    // The callback reads monitor_->status() at publish time, which lets tests check that the
    // status already holds its new value when the event arrives.
    subscription_ = monitor_->statusPublisher().sink([this](const NetworkStatusChange& change) {
      events_.push_back(text(change.oldStatus(), change.newStatus()));
      statusWhenPublished_.push_back(monitor_->status());
      // Latches to false once any callback runs off the main thread.
      allOnMainThread_ = allOnMainThread_ && platform::isMainThread();
    });
  }
  // Global state set in SetUp is reset here so it cannot reach other tests; UpdateRules also calls
  // this by hand between cases.
  void TearDown() override {
    platform::NWPathMonitor::setPathSourceFactory(nullptr);
    DeviceProfile::setCurrent(std::nullopt);
  }

  // Lets the main queue run the path update, then the event it may have queued. Returns the
  // number of events published before the update's own turn ended.
  std::size_t pumpUpdateThenEvent() {
    // The count is taken at the marker's turn. An event the update posts lands after the marker,
    // so a nonzero count would mean it was published inside the update's own turn.
    std::size_t eventsAfterUpdate = 0;
    bool done = false;
    // Items run in the order posted: the path update, this marker, the event, the second marker.
    DispatchQueue::main().async([&] {
      eventsAfterUpdate = events_.size();
      // Posting the second marker from inside the first puts it after anything the update queued
      // during its turn, so waiting for done lets that event run too.
      DispatchQueue::main().async([&] { done = true; });
    });
    // Fails the test instead of hanging if the main queue does not get there within five seconds.
    EXPECT_TRUE(RunLoop::runMainUntil([&] { return done; }, 5s));
    return eventsAfterUpdate;
  }

  void send(const NWPath& path) {
    // feed_->send reports false once the source is stopped (see StopEndsUpdates). A failing ASSERT
    // here returns only from this helper, not from the test.
    ASSERT_TRUE(feed_->send(path));
    pumpUpdateThenEvent();
  }

  // Shared with the factory lambda, so every ManualPathSource made during the test reads this same
  // feed.
  std::shared_ptr<platform::testing::PathFeed> feed_;
  std::shared_ptr<NetworkMonitor> monitor_;
  // Holds the fixture's sink; each SetUp replaces it.
  platform::AnyCancellable subscription_;
  std::vector<std::string> events_;
  // Runs parallel to events_: entry i is the status() read while event i was delivered.
  std::vector<NetworkStatus> statusWhenPublished_;
  bool allOnMainThread_ = true;
};

// The update rules, one sequence of path updates per case.
TEST_F(NetworkMonitorTest, UpdateRules) {
  struct Step {
    NWPath path;
    // nullopt means the profile has no telephony dictionary at all, unlike an empty vector.
    std::optional<std::vector<std::string>> technologies = std::nullopt;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> events;
    // Checked after all steps; unset means no step ever set a status.
    NetworkStatus finalStatus;
  };
  // lte is a technology constant the monitor maps. strange has a trailing space, and the cases
  // expect it to be ignored like having no technology.
  const auto lte = std::vector<std::string>{platform::CTRadioAccessTechnologyLTE};
  const auto strange = std::vector<std::string>{"CTRadioAccessTechnologyLTE "};
  const auto empty = std::vector<std::string>{};
  const NWPath cellular = satisfiedPath(Type::cellular, "wwan0");
  // Each case starts from unset with a fresh monitor. Wifi and wired give wifi, and cellular maps
  // its technology. With no, an empty or an unmapped technology, cellular publishes nothing and
  // keeps the old status. Loopback, other and interface-less satisfied paths change nothing.
  // requiresConnection and the out-of-range status both give no_network. Repeating a status
  // publishes nothing.
  const std::vector<Case> cases = {
      {"satisfied wifi", {{satisfiedPath(Type::wifi)}}, {"unset>wifi"}, NetworkStatus::wifi},
      {"wired counts as wifi",
       {{satisfiedPath(Type::wiredEthernet)}},
       {"unset>wifi"},
       NetworkStatus::wifi},
      {"cellular LTE", {{cellular, lte}}, {"unset>4G"}, NetworkStatus::cellular4G},
      {"cellular with an unknown technology", {{cellular, strange}}, {}, NetworkStatus::unset},
      {"cellular without a dictionary", {{cellular}}, {}, NetworkStatus::unset},
      {"cellular with an empty dictionary", {{cellular, empty}}, {}, NetworkStatus::unset},
      {"unknown technology keeps the old status",
       {{satisfiedPath(Type::wifi)}, {cellular, strange}},
       {"unset>wifi"},
       NetworkStatus::wifi},
      {"loopback and other interfaces leave the status",
       {{satisfiedPath(Type::wifi)},
        {satisfiedPath(Type::loopback, "lo")},
        {satisfiedPath(Type::other, "tun0")}},
       {"unset>wifi"},
       NetworkStatus::wifi},
      {"satisfied without interfaces leaves the status",
       {{NWPath{NWPath::Status::satisfied, {}}}},
       {},
       NetworkStatus::unset},
      {"unsatisfied twice publishes once",
       {{satisfiedPath(Type::wifi)}, {unsatisfiedPath()}, {unsatisfiedPath()}},
       {"unset>wifi", "wifi>no_network"},
       NetworkStatus::unavailable},
      {"requires connection and unknown statuses are unavailable",
       {{NWPath{NWPath::Status::requiresConnection, {}}},
        {satisfiedPath(Type::wifi)},
        {NWPath{static_cast<NWPath::Status>(42), {}}}},
       {"unset>no_network", "no_network>wifi", "wifi>no_network"},
       NetworkStatus::unavailable},
      {"two changes in order",
       {{satisfiedPath(Type::wifi)},
        {cellular, std::vector<std::string>{"CTRadioAccessTechnologyNR"}}},
       {"unset>wifi", "wifi>5G"},
       NetworkStatus::cellular5G},
      {"the same status again publishes nothing",
       {{satisfiedPath(Type::wifi)}, {satisfiedPath(Type::wiredEthernet, "eth0")}},
       {"unset>wifi"},
       NetworkStatus::wifi},
  };
  // Each case rebuilds the fixture by hand: TearDown then SetUp gives a new feed, monitor and
  // subscription. The recorders are cleared in between because SetUp does not clear them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    events_.clear();
    statusWhenPublished_.clear();
    SetUp();
    // The feed is started only by start() (see EventFollowsTheUpdateOneTurnLater), so paths sent
    // before it would not be taken.
    monitor_->start();
    for (const Step& step : c.steps) {
      // The profile is set per step, before its path is sent, because the technology is read while
      // that update is handled.
      setTechnologies(step.technologies);
      send(step.path);
    }
    EXPECT_EQ(events_, c.events);
    EXPECT_EQ(monitor_->status(), c.finalStatus);
    // Every event came after status() already gave its new value, on the main thread.
    for (std::size_t i = 0; i < events_.size(); ++i) {
      // Compares the text after '>' with the raw value of the status() recorded in the callback;
      // for example, "wifi>5G" requires status() to have read cellular5G.
      EXPECT_EQ(events_[i].substr(events_[i].find('>') + 1),
                zodarid::rawValue(statusWhenPublished_[i]));
    }
    EXPECT_TRUE(allOnMainThread_);
  }
}

// Covers 13 technology constants: two give 5G, one 4G, seven 3G and three 2G.
TEST_F(NetworkMonitorTest, RadioTechnologiesMapToGenerations) {
  using namespace platform;
  const std::vector<std::pair<const char*, NetworkStatus>> cases = {
      {CTRadioAccessTechnologyNR, NetworkStatus::cellular5G},
      {CTRadioAccessTechnologyNRNSA, NetworkStatus::cellular5G},
      {CTRadioAccessTechnologyLTE, NetworkStatus::cellular4G},
      {CTRadioAccessTechnologyeHRPD, NetworkStatus::cellular3G},
      {CTRadioAccessTechnologyHSDPA, NetworkStatus::cellular3G},
      {CTRadioAccessTechnologyHSUPA, NetworkStatus::cellular3G},
      {CTRadioAccessTechnologyWCDMA, NetworkStatus::cellular3G},
      {CTRadioAccessTechnologyCDMAEVDORev0, NetworkStatus::cellular3G},
      {CTRadioAccessTechnologyCDMAEVDORevA, NetworkStatus::cellular3G},
      {CTRadioAccessTechnologyCDMAEVDORevB, NetworkStatus::cellular3G},
      {CTRadioAccessTechnologyGPRS, NetworkStatus::cellular2G},
      {CTRadioAccessTechnologyEdge, NetworkStatus::cellular2G},
      {CTRadioAccessTechnologyCDMA1x, NetworkStatus::cellular2G},
  };
  monitor_->start();
  // Without the unsatisfied step, a technology the monitor ignored would leave the previous
  // generation in place. The check could then still pass whenever neighbouring cases share a
  // generation.
  for (const auto& [technology, status] : cases) {
    SCOPED_TRACE(technology);
    setTechnologies(std::vector<std::string>{technology});
    send(unsatisfiedPath());
    send(satisfiedPath(Type::cellular));
    EXPECT_EQ(monitor_->status(), status);
  }
}

// With two services the technology comes from one of them, picked at random on each update.
TEST_F(NetworkMonitorTest, CellularPicksAServiceAtRandom) {
  monitor_->start();
  setTechnologies(std::vector<std::string>{platform::CTRadioAccessTechnologyLTE,
                                           platform::CTRadioAccessTechnologyNR});
  std::set<NetworkStatus> seen;
  // The chance that 64 fair draws all pick the same service is 2^-63.
  for (int i = 0; i < 64 && seen.size() < 2; ++i) {
    // Each round passes through unsatisfied, so the cellular update is always a change that
    // re-reads the dictionary. The loop ends as soon as both generations have appeared.
    send(unsatisfiedPath());
    send(satisfiedPath(Type::cellular));
    seen.insert(monitor_->status());
  }
  // Both generations must have been seen; seeing only one in 64 rounds fails.
  EXPECT_EQ(seen, (std::set<NetworkStatus>{NetworkStatus::cellular4G, NetworkStatus::cellular5G}));
}

// The technology is read when a path update arrives, not when it changes.
TEST_F(NetworkMonitorTest, TechnologyIsReadOnlyOnPathUpdates) {
  monitor_->start();
  setTechnologies(std::vector<std::string>{platform::CTRadioAccessTechnologyLTE});
  send(satisfiedPath(Type::cellular));
  setTechnologies(std::vector<std::string>{platform::CTRadioAccessTechnologyEdge});
  // Runs the queue with no new path, so the changed profile alone must not move the status off 4G.
  pumpUpdateThenEvent();
  EXPECT_EQ(monitor_->status(), NetworkStatus::cellular4G);
  // The same path sent again is a new update. It re-reads the profile, which gives 2G and exactly
  // one more event.
  send(satisfiedPath(Type::cellular));
  EXPECT_EQ(monitor_->status(), NetworkStatus::cellular2G);
  EXPECT_EQ(events_, (std::vector<std::string>{"unset>4G", "4G>2G"}));
}

// The event comes one main-queue turn after the update; status() already has the new value.
TEST_F(NetworkMonitorTest, EventFollowsTheUpdateOneTurnLater) {
  EXPECT_EQ(monitor_->status(), NetworkStatus::unset);
  // A freshly made monitor reports unset, and its feed is not started until start().
  EXPECT_FALSE(feed_->started());
  monitor_->start();
  ASSERT_TRUE(feed_->started());
  EXPECT_EQ(monitor_->status(), NetworkStatus::unset);

  // Sent from another thread, as the kernel watch does.
  std::thread([&] { feed_->send(satisfiedPath(Type::wifi)); }).join();
  EXPECT_EQ(monitor_->status(), NetworkStatus::unset);  // not handled until the main queue runs
  // Zero events at the marker's turn shows the event was not published inside the update's turn.
  // events_ still has it because the pump also ran the following turn.
  EXPECT_EQ(pumpUpdateThenEvent(), 0u);
  EXPECT_EQ(events_, (std::vector<std::string>{"unset>wifi"}));
  // The callback read wifi from status(), so the status changed before the event went out.
  EXPECT_EQ(statusWhenPublished_, (std::vector<NetworkStatus>{NetworkStatus::wifi}));
  EXPECT_TRUE(allOnMainThread_);

  // A late subscriber sees only later changes.
  std::vector<std::string> late;
  // Attached after "unset>wifi" was published; earlier changes are not replayed to it.
  auto lateSubscription = monitor_->statusPublisher().sink([&](const NetworkStatusChange& change) {
    late.push_back(text(change.oldStatus(), change.newStatus()));
  });
  send(unsatisfiedPath());
  EXPECT_EQ(late, (std::vector<std::string>{"wifi>no_network"}));
  // After cancel the late sink gets nothing more, while the fixture's sink still receives the
  // third event, "no_network>wifi".
  lateSubscription.cancel();
  send(satisfiedPath(Type::wifi));
  EXPECT_EQ(late.size(), 1u);
  EXPECT_EQ(events_.size(), 3u);
}

TEST_F(NetworkMonitorTest, StopEndsUpdates) {
  monitor_->start();
  send(satisfiedPath(Type::wifi));
  ASSERT_TRUE(feed_->send(unsatisfiedPath()));  // queued before stop(): dropped
  // stop() stops the source, and from then on feed_->send returns false, so later paths are
  // refused at the feed.
  monitor_->stop();
  EXPECT_TRUE(feed_->stopped());
  EXPECT_FALSE(feed_->send(satisfiedPath(Type::cellular)));
  // Running the queue now lets the update queued before stop() run; the monitor drops it, leaving
  // wifi and a single event.
  pumpUpdateThenEvent();
  EXPECT_EQ(monitor_->status(), NetworkStatus::wifi);
  EXPECT_EQ(events_, (std::vector<std::string>{"unset>wifi"}));
  monitor_->start();  // a stopped monitor stays stopped
  EXPECT_FALSE(feed_->send(unsatisfiedPath()));
}

// A released monitor ignores queued updates and publishes nothing, and stops its path monitor.
TEST_F(NetworkMonitorTest, ReleasedMonitorPublishesNothing) {
  monitor_->start();
  // Released after its update changed the status but before the event's turn.
  ASSERT_TRUE(feed_->send(satisfiedPath(Type::wifi)));
  // The weak pointer checks that reset() below drops the last owner, so no queued work holds a
  // strong reference to the monitor.
  std::weak_ptr<NetworkMonitor> weak = monitor_;
  bool handled = false;
  // This marker runs after the path update. Once handled is true, the update has changed the
  // status, but its event, queued behind the marker, has not run yet.
  DispatchQueue::main().async([&] { handled = true; });
  ASSERT_TRUE(RunLoop::runMainUntil([&] { return handled; }, 5s));
  EXPECT_EQ(monitor_->status(), NetworkStatus::wifi);
  monitor_.reset();
  EXPECT_TRUE(weak.expired());
  // Releasing the monitor stops its source, just as stop() does.
  EXPECT_TRUE(feed_->stopped());
  // The queued event now runs after the monitor is gone and must publish nothing.
  pumpUpdateThenEvent();
  EXPECT_TRUE(events_.empty());

  // Released with an update still queued.
  SetUp();
  monitor_->start();
  ASSERT_TRUE(feed_->send(satisfiedPath(Type::wifi)));
  // Here the update itself is still queued when the monitor goes, so neither it nor an event may
  // reach the subscriber.
  monitor_.reset();
  pumpUpdateThenEvent();
  EXPECT_TRUE(events_.empty());
}

TEST(NetworkMonitorShared, IsOneMonitorThatDoesNotStartByItself) {
  // Outside the fixture this test installs its own factory, so that the shared monitor's source
  // reads from this feed.
  auto feed = std::make_shared<platform::testing::PathFeed>();
  platform::NWPathMonitor::setPathSourceFactory(
      [feed] { return std::make_unique<platform::testing::ManualPathSource>(feed); });
  std::vector<NetworkMonitor*> seen(8);
  std::vector<std::thread> threads;
  // Eight threads call shared() at once; each must get the same address as a later call on this
  // thread.
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = &NetworkMonitor::shared(); });
  for (auto& thread : threads) thread.join();
  for (NetworkMonitor* monitor : seen) EXPECT_EQ(monitor, &NetworkMonitor::shared());
  EXPECT_EQ(NetworkMonitor::shared().status(), NetworkStatus::unset);
  // Getting the shared monitor does not start its source; only start() does, just below.
  EXPECT_FALSE(feed->started());

  NetworkMonitor::shared().start();
  EXPECT_TRUE(feed->started());
  NetworkMonitor::shared().stop();
  EXPECT_TRUE(feed->stopped());
  // Resets the global factory so later tests do not reach this feed.
  platform::NWPathMonitor::setPathSourceFactory(nullptr);
}

}  // namespace
