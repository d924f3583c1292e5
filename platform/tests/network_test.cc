/*
 * Tests network interface classification, the telephony info read from the profile file in the
 * home, NWPathMonitor delivery and cancellation, and the subscription rules of PassthroughSubject.
 * Path tests drive a monitor through a ManualPathSource; its shared PathFeed lets the test push
 * paths and see whether the source was started or stopped. Delivery is checked on serial, main and
 * global queues for order, for the queue a handler runs on, and for whether cancel or destruction
 * stops later handler calls. The subject tests cover which values each live subscription receives,
 * moving and cancelling tokens, and sending from several threads.
 */
#include <gtest/gtest.h>
#include <net/if.h>
#include <net/if_arp.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/combine/passthrough_subject.h"
#include "platform/network/netlink_path_source.h"
#include "platform/network/nw_path_monitor.h"
#include "platform/network/telephony_network_info.h"
#include "platform/testing/manual_path_source.h"
#include "platform/testing/temp_home.h"

namespace {

using namespace std::chrono_literals;
using platform::NWInterface;
using platform::NWPath;
using Type = NWInterface::InterfaceType;

// Classification reads a fake sysfs tree under a temporary home. A wireless or phy80211 folder
// marks Wi-Fi, a uevent with DEVTYPE=wwan marks cellular while wwanx does not, and the listed
// cellular names are cellular whatever their hardware type. Names with no folder fall back to the
// flags and hardware type.
TEST(ClassifyInterface, TypesComeFromProfileSysfsAndHardwareType) {
  platform::testing::TempHome home;
  const auto sys = home.path() / "sys-class-net";
  std::filesystem::create_directories(sys / "wlan0" / "wireless");
  std::filesystem::create_directories(sys / "wlp2s0" / "phy80211");
  std::filesystem::create_directories(sys / "wwan0");
  std::ofstream(sys / "wwan0" / "uevent") << "DEVTYPE=wwan\nINTERFACE=wwan0\nIFINDEX=4\n";
  std::filesystem::create_directories(sys / "usb0");
  std::ofstream(sys / "usb0" / "uevent") << "DEVTYPE=wwanx\nINTERFACE=usb0\n";
  std::filesystem::create_directories(sys / "eth0");
  // A folder outside the sysfs root must never be looked at through a crafted name.
  std::filesystem::create_directories(home.path() / "wireless");

  // The cellular interface names, passed straight to classifyInterface.
  const std::vector<std::string> cellular = {"rmnet0", "eth1"};
  struct Case {
    const char* name;
    unsigned arpType, flags;
    Type expected;
  };
  // lo is recognised by its loopback type and flag, and tun0 is point-to-point with no sysfs
  // folder. .. and a/../.. would climb out of sys to the wireless folder made above, yet both must
  // still come out other.
  for (const Case& c : std::vector<Case>{
           {"wlan0", ARPHRD_ETHER, IFF_UP, Type::wifi},
           {"wlp2s0", ARPHRD_ETHER, IFF_UP, Type::wifi},
           {"wwan0", ARPHRD_NONE, IFF_UP, Type::cellular},
           {"usb0", ARPHRD_ETHER, IFF_UP, Type::wiredEthernet},
           {"rmnet0", 519, IFF_UP, Type::cellular},  // marked cellular by the device profile
           {"eth1", ARPHRD_ETHER, IFF_UP, Type::cellular},
           {"eth0", ARPHRD_ETHER, IFF_UP, Type::wiredEthernet},
           {"veth9", ARPHRD_ETHER, IFF_UP, Type::wiredEthernet},  // no sysfs entry at all
           {"lo", ARPHRD_LOOPBACK, IFF_UP | IFF_LOOPBACK, Type::loopback},
           {"tun0", ARPHRD_NONE, IFF_UP | IFF_POINTOPOINT, Type::other},
           {"..", ARPHRD_NONE, IFF_UP, Type::other},
           {"a/../..", ARPHRD_NONE, IFF_UP, Type::other},
       }) {
    SCOPED_TRACE(c.name);
    // classifyInterface takes the name, hardware type and flags, the cellular names, and the sysfs
    // root to look under.
    EXPECT_EQ(platform::classifyInterface({c.name, c.arpType, c.flags}, cellular, sys), c.expected);
  }
}

// Before Device.json exists the answer is nullopt. After the file is written, the same info object
// reads it on the next call, and the entry whose value is 7 rather than text is left out, leaving
// one entry.
TEST(CTTelephonyNetworkInfo, ReadsTheProfileOnEveryCall) {
  platform::testing::TempHome home;
  platform::CTTelephonyNetworkInfo info;
  EXPECT_EQ(info.serviceCurrentRadioAccessTechnology(), std::nullopt);
  std::ofstream(home.path() / "Device.json")
      << R"({"serviceCurrentRadioAccessTechnology":{"0000000100":"CTRadioAccessTechnologyLTE","0000000200":7}})";
  const auto technologies = info.serviceCurrentRadioAccessTechnology();
  ASSERT_TRUE(technologies);
  EXPECT_EQ(
      *technologies,
      (std::map<std::string, std::string>{{"0000000100", platform::CTRadioAccessTechnologyLTE}}));
}

// Updates reach the handler on the monitor's queue, in order; cancel() ends them.
TEST(NWPathMonitor, DeliversOnItsQueueInOrderUntilCancelled) {
  // The feed is shared with the source, so the test can still push paths and watch start and stop
  // after the source has moved into the monitor.
  auto feed = std::make_shared<platform::testing::PathFeed>();
  auto queue = platform::DispatchQueue::makeSerial("test.path-monitor");
  std::vector<std::string> seen;
  std::atomic<bool> onQueue{true};
  std::atomic<int> count{0};
  {
    platform::NWPathMonitor monitor(std::make_unique<platform::testing::ManualPathSource>(feed));
    monitor.setPathUpdateHandler([&](const NWPath& path) {
      // onQueue stays true only if every call so far ran on queue.
      onQueue = onQueue && queue->isCurrent();
      seen.push_back(std::string(platform::toString(path.status)) + ":" +
                     (path.availableInterfaces.empty() ? "" : path.availableInterfaces[0].name));
      count++;
    });
    EXPECT_FALSE(feed->started());
    monitor.start(*queue);
    ASSERT_TRUE(feed->started());
    for (int i = 0; i < 50; ++i) {
      feed->send(i % 2 ? platform::testing::unsatisfiedPath()
                       : platform::testing::satisfiedPath(Type::wifi, "wlan" + std::to_string(i)));
    }
    // An empty sync on the serial queue returns only after the deliveries queued before it have
    // run, so count can be checked right away.
    queue->sync([] {});
    EXPECT_EQ(count.load(), 50);
    monitor.start(*queue);  // a second start changes nothing
    queue->sync([&] {
      monitor.cancel();  // from inside the queue, as a handler may
      EXPECT_TRUE(feed->stopped());
    });
    // Once the source is stopped, send reports false, and no update reaches the handler.
    EXPECT_FALSE(feed->send(platform::testing::unsatisfiedPath()));
  }
  ASSERT_EQ(seen.size(), 50u);
  // Updates alternate: even i is satisfied on wlan<i> and odd i is unsatisfied with no interface.
  // So seen[1] is "unsatisfied:" and seen[2] is "satisfied:wlan2".
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(seen[i], i % 2 ? "unsatisfied:" : "satisfied:wlan" + std::to_string(i));
  }
  EXPECT_TRUE(onQueue);
}

// The update is posted to the main queue, but the monitor is destroyed before the main run loop
// drains it. The handler must never run, and the destructor stops the source.
TEST(NWPathMonitor, DestructionCancelsAndDropsQueuedUpdates) {
  auto feed = std::make_shared<platform::testing::PathFeed>();
  int calls = 0;
  {
    platform::NWPathMonitor monitor(std::make_unique<platform::testing::ManualPathSource>(feed));
    monitor.setPathUpdateHandler([&](const NWPath&) { ++calls; });
    monitor.start(platform::DispatchQueue::main());
    feed->send(platform::testing::unsatisfiedPath());  // queued on the main queue, not yet run
  }
  EXPECT_TRUE(feed->stopped());
  platform::RunLoop::drainMain();
  EXPECT_EQ(calls, 0);
}

// Once cancel() has returned no handler call starts, while updates keep arriving on a queue of
// several threads; a handler may still cancel its own monitor without waiting for itself.
TEST(NWPathMonitor, NoHandlerCallStartsAfterCancelReturns) {
  // 300 rounds of a race. A sender floods the feed until it is stopped, while the handler runs on
  // the global queue. After two calls the test cancels and only then sets cancelled, so any call
  // that sees cancelled started after cancel returned.
  constexpr int kRounds = 300;
  std::atomic<int> late{0};
  for (int round = 0; round < kRounds; ++round) {
    auto feed = std::make_shared<platform::testing::PathFeed>();
    std::atomic<bool> cancelled{false};
    std::atomic<int> calls{0};
    platform::NWPathMonitor monitor(std::make_unique<platform::testing::ManualPathSource>(feed));
    monitor.setPathUpdateHandler([&](const NWPath&) {
      if (cancelled) late++;
      calls++;
    });
    monitor.start(platform::DispatchQueue::global());
    std::thread sender([&] {
      // The loop ends once cancel stops the source and send starts returning false.
      while (feed->send(platform::testing::unsatisfiedPath())) {
      }
    });
    while (calls < 2) std::this_thread::yield();
    // Must not return while a handler call that has already started is still running, or the
    // cancelled flag could not separate late calls from earlier ones.
    monitor.cancel();
    cancelled = true;
    sender.join();
  }
  EXPECT_EQ(late.load(), 0);

  auto feed = std::make_shared<platform::testing::PathFeed>();
  std::atomic<int> calls{0};
  auto queue = platform::DispatchQueue::makeSerial("test.self-cancel");
  platform::NWPathMonitor monitor(std::make_unique<platform::testing::ManualPathSource>(feed));
  // The handler cancels its own monitor from inside a call. That must not wait for the running
  // call, and the second update already sent must never arrive, so calls stays at 1.
  monitor.setPathUpdateHandler([&](const NWPath&) {
    calls++;
    monitor.cancel();
  });
  monitor.start(*queue);
  feed->send(platform::testing::unsatisfiedPath());
  feed->send(platform::testing::unsatisfiedPath());
  queue->sync([] {});
  EXPECT_EQ(calls.load(), 1);
}

// A value sent with no subscriber is dropped. A subscription receives values only while its token
// lives, moving the token into b keeps it alive past the inner scope, and cancel stops it, a
// second cancel doing nothing.
TEST(PassthroughSubject, SendsOnlyLaterValuesToLiveSubscriptions) {
  platform::PassthroughSubject<int> subject;
  subject.send(1);  // nobody listens: nothing kept
  std::vector<int> first, second;
  auto a = subject.sink([&](const int& value) { first.push_back(value); });
  subject.send(2);
  platform::AnyCancellable b;
  {
    auto inner = subject.sink([&](const int& value) { second.push_back(value); });
    subject.send(3);
    b = std::move(inner);  // moving keeps the subscription
  }
  subject.send(4);
  b.cancel();
  b.cancel();
  subject.send(5);
  EXPECT_EQ(first, (std::vector<int>{2, 3, 4, 5}));
  EXPECT_EQ(second, (std::vector<int>{3, 4}));

  // A subscriber may cancel itself and subscribe others while a value is delivered.
  std::vector<int> late;
  platform::AnyCancellable self, added;
  // Delivering 6 cancels this subscriber and adds another inside the callback. The added one first
  // hears 7, not 6, so late is -6 then 7.
  self = subject.sink([&](const int& value) {
    self.cancel();
    added = subject.sink([&](const int& v) { late.push_back(v); });
    late.push_back(-value);
  });
  subject.send(6);
  subject.send(7);
  EXPECT_EQ(late, (std::vector<int>{-6, 7}));
}

// Four threads send 1000 values each to one counting subscription, so all 4000 must arrive. The
// token then outlives the subject, and cancelling it afterward must have no effect.
TEST(PassthroughSubject, TokensMayOutliveTheSubjectAndSendersMayBeMany) {
  platform::AnyCancellable token;
  std::atomic<int> received{0};
  {
    platform::PassthroughSubject<int> subject;
    token = subject.sink([&](const int&) { received++; });
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t) {
      senders.emplace_back([&] {
        for (int i = 0; i < 1000; ++i) subject.send(i);
      });
    }
    for (auto& sender : senders) sender.join();
  }
  token.cancel();  // the subject is gone: nothing to do
  EXPECT_EQ(received.load(), 4000);
}

}  // namespace
