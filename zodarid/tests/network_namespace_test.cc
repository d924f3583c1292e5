// The network monitor on the real kernel watch, in a private network namespace of a child
// process: an interface with a default route gives the status the rules say for it, and taking
// the route away gives "no_network". Needs the right to make a network namespace (root in CI);
// without it the test is skipped and says why.
#include <gtest/gtest.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netlink/netlink.h>
#include <netlink/route/addr.h>
#include <netlink/route/link.h>
#include <netlink/route/link/veth.h>
#include <netlink/route/route.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OrvantaZodaRid/network_monitor.h"
#include "network_monitor_internal.h"

namespace {

using namespace std::chrono_literals;
using zodarid::NetworkStatus;

// Names of the interface made in the new namespace; kPeer is used only when the veth fallback is
// taken.
constexpr const char* kInterface = "orvnet0";
constexpr const char* kPeer = "orvnet1";

// Changes the namespace's links, addresses and routes through rtnetlink.
class Netlink {
 public:
  // If allocation or connecting to NETLINK_ROUTE fails, the socket is released, so operator bool
  // reports false and the child skips.
  Netlink() : socket_(nl_socket_alloc()) {
    if (socket_ && nl_connect(socket_.get(), NETLINK_ROUTE) < 0) socket_.reset();
  }
  explicit operator bool() const { return socket_ != nullptr; }

  // Makes a dummy interface, or where the kernel has no dummy driver a veth pair (both Ethernet
  // type); returns "" or why neither could be made.
  std::string addEthernetInterface() {
    std::unique_ptr<rtnl_link, LinkPut> link(rtnl_link_alloc());
    rtnl_link_set_name(link.get(), kInterface);
    // The dummy type is tried first. An error at either set_type or add falls through to veth, and
    // the dummy's error text is kept for the message.
    int error = rtnl_link_set_type(link.get(), "dummy");
    if (error >= 0) error = rtnl_link_add(socket_.get(), link.get(), NLM_F_CREATE | NLM_F_EXCL);
    if (error >= 0) return "";
    const std::string dummyError = nl_geterror(error);
    // The pid argument places the peer in this process's namespace, which after unshare is the new
    // one. peer_ records that bringUp must raise both ends.
    error = rtnl_link_veth_add(socket_.get(), kInterface, kPeer, ::getpid());
    if (error >= 0) {
      peer_ = true;
      return "";
    }
    return "cannot make a dummy (" + dummyError + ") or veth (" + nl_geterror(error) +
           ") interface";
  }

  // Brings the interface (and a veth peer) up with the address 10.213.0.2/24.
  std::string bringUp() {
    // Both ends of a veth pair are raised; a dummy has no peer, so kPeer is skipped while peer_ is
    // false.
    for (const char* name : {kInterface, kPeer}) {
      if (name == kPeer && !peer_) continue;
      rtnl_link* raw = nullptr;
      // Looks the link up by name (ifindex 0) and changes only its flags to IFF_UP. A failed
      // lookup skips the change and is reported with its own error.
      int error = rtnl_link_get_kernel(socket_.get(), 0, name, &raw);
      std::unique_ptr<rtnl_link, LinkPut> link(raw);
      std::unique_ptr<rtnl_link, LinkPut> change(rtnl_link_alloc());
      rtnl_link_set_flags(change.get(), IFF_UP);
      if (error >= 0) error = rtnl_link_change(socket_.get(), link.get(), change.get(), 0);
      if (error < 0) return std::string("cannot bring ") + name + " up: " + nl_geterror(error);
    }
    // Stored for defaultRoute, whose next hop needs the interface index.
    index_ = static_cast<int>(if_nametoindex(kInterface));
    std::unique_ptr<rtnl_addr, AddrPut> address(rtnl_addr_alloc());
    nl_addr* local = nullptr;
    nl_addr_parse("10.213.0.2/24", AF_INET, &local);
    rtnl_addr_set_ifindex(address.get(), index_);
    rtnl_addr_set_local(address.get(), local);
    nl_addr_put(local);
    const int error = rtnl_addr_add(socket_.get(), address.get(), 0);
    return error < 0 ? std::string("cannot add the address: ") + nl_geterror(error) : "";
  }

  // Adds or deletes the default route via 10.213.0.1.
  std::string defaultRoute(bool add) {
    // Builds the same static main-table route for add and delete, so a delete matches the route
    // the add made.
    std::unique_ptr<rtnl_route, RoutePut> route(rtnl_route_alloc());
    rtnl_route_set_family(route.get(), AF_INET);
    rtnl_route_set_table(route.get(), RT_TABLE_MAIN);
    rtnl_route_set_type(route.get(), RTN_UNICAST);
    rtnl_route_set_protocol(route.get(), RTPROT_STATIC);
    rtnl_route_set_scope(route.get(), RT_SCOPE_UNIVERSE);
    nl_addr* destination = nullptr;
    nl_addr_parse("default", AF_INET, &destination);
    rtnl_route_set_dst(route.get(), destination);
    nl_addr_put(destination);
    rtnl_nexthop* nexthop = rtnl_route_nh_alloc();
    nl_addr* gateway = nullptr;
    nl_addr_parse("10.213.0.1", AF_INET, &gateway);
    rtnl_route_nh_set_ifindex(nexthop, index_);
    rtnl_route_nh_set_gateway(nexthop, gateway);
    nl_addr_put(gateway);
    rtnl_route_add_nexthop(route.get(), nexthop);
    // NLM_F_EXCL makes an add fail if a matching route already exists, instead of replacing it.
    const int error = add ? rtnl_route_add(socket_.get(), route.get(), NLM_F_CREATE | NLM_F_EXCL)
                          : rtnl_route_delete(socket_.get(), route.get(), 0);
    return error < 0 ? std::string("cannot change the default route: ") + nl_geterror(error) : "";
  }

 private:
  // Deleters so each libnl object is freed or put when its unique_ptr leaves scope, including on
  // early returns.
  struct SocketFree {
    void operator()(nl_sock* socket) const { nl_socket_free(socket); }
  };
  struct LinkPut {
    void operator()(rtnl_link* link) const { rtnl_link_put(link); }
  };
  struct AddrPut {
    void operator()(rtnl_addr* address) const { rtnl_addr_put(address); }
  };
  struct RoutePut {
    void operator()(rtnl_route* route) const { rtnl_route_put(route); }
  };
  std::unique_ptr<nl_sock, SocketFree> socket_;
  bool peer_ = false;
  // Zero until bringUp sets it; defaultRoute needs bringUp to have run first.
  int index_ = 0;
};

// The child's work. Returns "skip: WHY", "fail: WHY" or "events: A>B,C>D,...".
std::string watchInNamespace() {
  // unshare moves this whole process into the new namespace, which is why this runs in a forked
  // child. A refusal becomes a skip, not a failure.
  if (::unshare(CLONE_NEWNET) != 0) {
    return std::string("skip: cannot make a network namespace: unshare(CLONE_NEWNET): ") +
           std::strerror(errno);
  }
  Netlink net;
  if (!net) return "skip: no rtnetlink socket in the new namespace";
  // Being unable to make an interface is a skip; failing to configure one that was made is a
  // failure.
  if (std::string why = net.addEthernetInterface(); !why.empty()) return "skip: " + why;
  if (std::string why = net.bringUp(); !why.empty()) return "fail: " + why;

  // The monitor is made only after the interface is up, so its first path already sees an
  // interface without a default route.
  auto monitor = zodarid::internal::makeNetworkMonitor();
  std::string events;
  auto subscription =
      monitor->statusPublisher().sink([&](const zodarid::NetworkStatusChange& change) {
        if (!events.empty()) events += ",";
        events += std::string(rawValue(change.oldStatus())) + ">" +
                  std::string(rawValue(change.newStatus()));
      });
  // Runs the main run loop until status() matches, for at most ten seconds; returns false on
  // timeout.
  const auto waitFor = [&](NetworkStatus status) {
    return platform::RunLoop::runMainUntil([&] { return monitor->status() == status; }, 10s);
  };
  monitor->start();
  // The first path, with an interface but no route, has to give no_network before the route is
  // added.
  if (!waitFor(NetworkStatus::unavailable)) return "fail: no first path without a route";
  if (std::string why = net.defaultRoute(true); !why.empty()) return "fail: " + why;
  if (!waitFor(NetworkStatus::wifi)) {
    return "fail: the default route did not give wifi; status " +
           std::string(rawValue(monitor->status()));
  }
  if (std::string why = net.defaultRoute(false); !why.empty()) return "fail: " + why;
  if (!waitFor(NetworkStatus::unavailable)) return "fail: removing the route changed nothing";
  // The last event follows its update one main-queue turn later.
  platform::RunLoop::runMainUntil([&] { return events.ends_with("wifi>no_network"); }, 5s);
  monitor->stop();
  return "events: " + events;
}

TEST(NetworkNamespace, DefaultRouteOverEthernetIsWifiUntilItGoes) {
  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0) << std::strerror(errno);
  // In the child: close the read end, and arm a 60-second alarm so a hang ends the child by
  // signal. Then write the transcript and leave through _exit, which skips the parent's gtest
  // teardown and exit handlers.
  if (child == 0) {
    ::close(channel[0]);
    ::alarm(60);
    const std::string transcript = watchInNamespace();
    [[maybe_unused]] const ssize_t written =
        ::write(channel[1], transcript.data(), transcript.size());
    ::_exit(0);
  }
  ::close(channel[1]);
  // The parent closed its own write end first, so read reaches EOF once the child has exited.
  std::string transcript;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0) {
    transcript.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(channel[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A signal, such as the alarm, or a non-zero exit fails the test and shows whatever transcript
  // arrived.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the child did not finish (wait status " << status << "): " << transcript;
  // Passes the child's reason on without the six-character "skip: " prefix.
  if (transcript.starts_with("skip: ")) GTEST_SKIP() << transcript.substr(6);
  // Three events in order: the first path gives no_network, the route gives wifi, and removing it
  // gives no_network again.
  EXPECT_EQ(transcript, "events: unset>no_network,no_network>wifi,wifi>no_network");
}

}  // namespace
