/*
 * Watches the Linux routing netlink for link, address and route changes on a thread of its own,
 * and turns every wake-up into a freshly read NWPath. Each read dumps the full link, address and
 * route tables through a second socket. It keeps default unicast routes in the main table whose
 * next hop's interface is up, running and has a global address, and orders them by metric, family
 * and interface index. It then reports each interface once, classified as cellular, loopback,
 * wifi, wired or other. The callback hears only paths that differ from the last one. start()
 * creates the stop eventfd and the thread; stop() signals, joins and closes it.
 */
#include "platform/network/netlink_path_source.h"

#include <linux/if_arp.h>
#include <linux/rtnetlink.h>
#include <netlink/netlink.h>
#include <netlink/route/addr.h>
#include <netlink/route/link.h>
#include <netlink/route/nexthop.h>
#include <netlink/route/route.h>
#include <netlink/socket.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>
#include <thread>
#include <tuple>

#include "platform/foundation/environment.h"
#include "platform/oslog/os_log.h"

namespace platform {

namespace {

void logFailure(const std::string& message) {
  OSLog("platform.network", "path").log(OSLogType::error, message);
}

struct SocketDeleter {
  void operator()(nl_sock* socket) const { nl_socket_free(socket); }
};
using Socket = std::unique_ptr<nl_sock, SocketDeleter>;
struct CacheDeleter {
  void operator()(nl_cache* cache) const { nl_cache_free(cache); }
};
using Cache = std::unique_ptr<nl_cache, CacheDeleter>;
struct LinkDeleter {
  void operator()(rtnl_link* link) const { rtnl_link_put(link); }
};

// Change notifications carry nothing we keep: any of them means "read the tables again".
int ignoreMessage(nl_msg*, void*) noexcept { return NL_OK; }

// Guards the sysfs join below so an interface name cannot point outside the folder: no empty name,
// no "." or "..", no slash.
bool nameStaysInFolder(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// The interface's uevent names it a wwan device. Reads at most 4 kB of a regular file.
bool isWwanDevice(const std::filesystem::path& uevent) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(uevent, error)) return false;
  std::ifstream in(uevent);
  std::array<char, 4096> buffer{};
  in.read(buffer.data(), buffer.size());
  const std::string_view text(buffer.data(), static_cast<std::size_t>(in.gcount()));
  std::size_t start = 0;
  while (start < text.size()) {
    // A last line with no newline ends at the text's end and is still checked; start then passes
    // the end and the loop stops.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (text.substr(start, end - start) == "DEVTYPE=wwan") return true;
    start = end + 1;
  }
  return false;
}

// An absent or non-array "cellularInterfaces" gives an empty list; non-text entries are skipped.
std::vector<std::string> cellularInterfaceNames() {
  std::vector<std::string> names;
  const DeviceProfile profile = DeviceProfile::current();
  if (const Value* value = profile.raw.find("cellularInterfaces")) {
    if (const Array* array = value->asArray()) {
      for (const Value& entry : *array) {
        if (const std::string* name = entry.asString()) names.push_back(*name);
      }
    }
  }
  return names;
}

// A default route the path could take.
struct Candidate {
  // Route metric; the lower value comes first.
  std::uint32_t priority;
  int familyRank;  // IPv4 before IPv6 at equal metric
  InterfaceFacts facts;
  // Last sort key, so routes with equal metric and family are ordered the same way on every read.
  int index;
};

// Counts only universe-scope addresses of the route's family that are neither tentative nor failed
// duplicate detection, so an IPv6 link-local address alone does not make the interface usable.
bool hasGlobalAddress(nl_cache* addresses, int ifindex, int family) {
  for (nl_object* object = nl_cache_get_first(addresses); object;
       object = nl_cache_get_next(object)) {
    auto* address = reinterpret_cast<rtnl_addr*>(object);
    if (rtnl_addr_get_ifindex(address) != ifindex || rtnl_addr_get_family(address) != family) {
      continue;
    }
    if (rtnl_addr_get_scope(address) != RT_SCOPE_UNIVERSE) continue;
    if (rtnl_addr_get_flags(address) & (IFA_F_TENTATIVE | IFA_F_DADFAILED)) continue;
    return true;
  }
  return false;
}

// Reads links, addresses and routes afresh and makes the path; nothing when a dump fails.
std::optional<NWPath> readPath(nl_sock* query) {
  nl_cache* raw = nullptr;
  int error = rtnl_link_alloc_cache(query, AF_UNSPEC, &raw);
  Cache links(raw);
  if (error >= 0) {
    raw = nullptr;
    error = rtnl_addr_alloc_cache(query, &raw);
  }
  // Each dump runs only if the previous one succeeded, and its cache is adopted only on success;
  // on any failure the caches already made are freed by their owners.
  Cache addresses(error >= 0 ? raw : nullptr);
  if (error >= 0) {
    raw = nullptr;
    error = rtnl_route_alloc_cache(query, AF_UNSPEC, 0, &raw);
  }
  Cache routes(error >= 0 ? raw : nullptr);
  if (error < 0) {
    logFailure(std::string("cannot read the routing tables: ") + nl_geterror(error));
    return std::nullopt;
  }

  std::vector<Candidate> candidates;
  for (nl_object* object = nl_cache_get_first(routes.get()); object;
       object = nl_cache_get_next(object)) {
    auto* route = reinterpret_cast<rtnl_route*>(object);
    const int family = rtnl_route_get_family(route);
    if (family != AF_INET && family != AF_INET6) continue;
    if (rtnl_route_get_table(route) != RT_TABLE_MAIN) continue;
    if (rtnl_route_get_type(route) != RTN_UNICAST) continue;
    nl_addr* destination = rtnl_route_get_dst(route);
    // Default routes only: no destination, or a prefix length of 0.
    if (destination && nl_addr_get_prefixlen(destination) != 0) continue;
    if (rtnl_route_get_flags(route) & (RTNH_F_DEAD | RTNH_F_LINKDOWN)) continue;
    // A multipath route gives one candidate per live next hop.
    for (int i = 0; i < rtnl_route_get_nnexthops(route); ++i) {
      rtnl_nexthop* nexthop = rtnl_route_nexthop_n(route, i);
      if (!nexthop || (rtnl_route_nh_get_flags(nexthop) & (RTNH_F_DEAD | RTNH_F_LINKDOWN))) {
        continue;
      }
      const int ifindex = rtnl_route_nh_get_ifindex(nexthop);
      // rtnl_link_get returns a held reference, which LinkDeleter drops with rtnl_link_put.
      std::unique_ptr<rtnl_link, LinkDeleter> link(rtnl_link_get(links.get(), ifindex));
      if (!link) continue;
      const unsigned flags = rtnl_link_get_flags(link.get());
      if (!(flags & IFF_UP) || !(flags & IFF_RUNNING)) continue;
      if (!hasGlobalAddress(addresses.get(), ifindex, family)) continue;
      const char* name = rtnl_link_get_name(link.get());
      candidates.push_back(
          {rtnl_route_get_priority(route), family == AF_INET ? 0 : 1,
           InterfaceFacts{name ? name : "", rtnl_link_get_arptype(link.get()), flags}, ifindex});
    }
  }
  // For example, IPv4 metric 100 on index 3 sorts before IPv6 metric 100 on index 2, and any
  // metric-50 route comes before both.
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return std::tie(a.priority, a.familyRank, a.index) <
           std::tie(b.priority, b.familyRank, b.index);
  });

  NWPath path;
  const std::vector<std::string> cellular =
      candidates.empty() ? std::vector<std::string>{} : cellularInterfaceNames();
  for (const Candidate& candidate : candidates) {
    // Each interface appears once, at the rank of its best route; eth0 with both an IPv4 and an
    // IPv6 default is listed once.
    const bool seen =
        std::any_of(path.availableInterfaces.begin(), path.availableInterfaces.end(),
                    [&](const NWInterface& known) { return known.index == candidate.index; });
    if (seen) continue;
    path.availableInterfaces.push_back(
        {candidate.facts.name, classifyInterface(candidate.facts, cellular), candidate.index});
  }
  path.status =
      path.availableInterfaces.empty() ? NWPath::Status::unsatisfied : NWPath::Status::satisfied;
  return path;
}

}  // namespace

NWInterface::InterfaceType classifyInterface(const InterfaceFacts& facts,
                                             const std::vector<std::string>& cellularNames,
                                             const std::filesystem::path& sysClassNet) {
  using Type = NWInterface::InterfaceType;
  // The profile's names win over every other test, so a listed name is cellular even if it is a
  // loopback.
  if (std::find(cellularNames.begin(), cellularNames.end(), facts.name) != cellularNames.end()) {
    return Type::cellular;
  }
  if ((facts.flags & IFF_LOOPBACK) || facts.arpType == ARPHRD_LOOPBACK) return Type::loopback;
  if (nameStaysInFolder(facts.name)) {
    const std::filesystem::path folder = sysClassNet / facts.name;
    std::error_code error;
    // Either sysfs entry marks wifi; an error from exists counts as absent.
    if (std::filesystem::exists(folder / "wireless", error) ||
        std::filesystem::exists(folder / "phy80211", error)) {
      return Type::wifi;
    }
    if (isWwanDevice(folder / "uevent")) return Type::cellular;
  }
  if (facts.arpType == ARPHRD_ETHER) return Type::wiredEthernet;
  return Type::other;
}

struct NetlinkPathSource::Impl {
  // The stop signal's eventfd; -1 while not started or after stop().
  int stopEvent = -1;
  std::thread thread;

  // The events socket only receives subscriptions and the query socket only dumps, so dump replies
  // never mix with notifications.
  void run(const std::function<void(const NWPath&)>& update) {
    Socket events(nl_socket_alloc());
    Socket query(nl_socket_alloc());
    if (!events || !query) {
      logFailure("cannot watch the network: out of memory for netlink sockets");
      return;
    }
    // Notifications are unsolicited, so sequence checking is off and valid messages are dropped by
    // ignoreMessage.
    nl_socket_disable_seq_check(events.get());
    nl_socket_modify_cb(events.get(), NL_CB_VALID, NL_CB_CUSTOM, &ignoreMessage, nullptr);
    int error = nl_connect(events.get(), NETLINK_ROUTE);
    if (error >= 0) {
      error =
          nl_socket_add_memberships(events.get(), RTNLGRP_LINK, RTNLGRP_IPV4_IFADDR,
                                    RTNLGRP_IPV6_IFADDR, RTNLGRP_IPV4_ROUTE, RTNLGRP_IPV6_ROUTE, 0);
    }
    // Nonblocking, so the drain loop below ends with NLE_AGAIN instead of blocking.
    if (error >= 0) error = nl_socket_set_nonblocking(events.get());
    if (error >= 0) error = nl_connect(query.get(), NETLINK_ROUTE);
    if (error < 0) {
      logFailure(std::string("cannot watch the network: rtnetlink: ") + nl_geterror(error));
      return;
    }

    // Subscribed before the first read, so no change between the two is missed.
    std::optional<NWPath> last;
    while (true) {
      // A failed read reports nothing and waits for the next change; an unchanged path is not
      // reported again.
      if (std::optional<NWPath> path = readPath(query.get()); path && path != last) {
        update(*path);
        last = std::move(path);
      }
      pollfd fds[2] = {{nl_socket_get_fd(events.get()), POLLIN, 0}, {stopEvent, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        logFailure(std::string("network watch stopped: poll: ") + std::strerror(errno));
        return;
      }
      // The stop signal wins over notifications that arrive at the same time.
      if (fds[1].revents) return;
      if (fds[0].revents & (POLLERR | POLLNVAL)) {
        logFailure("network watch stopped: the netlink socket failed");
        return;
      }
      // Read every pending notification; an overflow (lost notifications) needs nothing more,
      // since the tables are read again in full.
      for (int batch = 0; batch < 4096; ++batch) {
        const int received = nl_recvmsgs_default(events.get());
        if (received == -NLE_AGAIN) break;
        // NLE_NOMEM is taken as a lost-notification overflow and draining goes on; after 4096
        // reads the tables are read again and poll resumes anyway.
        if (received < 0 && received != -NLE_NOMEM) {
          logFailure(std::string("network watch stopped: ") + nl_geterror(received));
          return;
        }
      }
    }
  }
};

NetlinkPathSource::NetlinkPathSource() : impl_(std::make_unique<Impl>()) {}

NetlinkPathSource::~NetlinkPathSource() { stop(); }

void NetlinkPathSource::start(std::function<void(const NWPath&)> update) {
  // Ignored while a thread runs or an eventfd is still open, so one source watches at most once at
  // a time.
  if (impl_->thread.joinable() || impl_->stopEvent >= 0) return;
  impl_->stopEvent = ::eventfd(0, EFD_CLOEXEC);
  if (impl_->stopEvent < 0) {
    logFailure(std::string("cannot watch the network: eventfd: ") + std::strerror(errno));
    return;
  }
  // The thread holds a raw Impl pointer; the destructor's stop() joins it before impl_ is freed.
  impl_->thread =
      std::thread([impl = impl_.get(), update = std::move(update)] { impl->run(update); });
}

void NetlinkPathSource::stop() {
  if (impl_->stopEvent < 0) return;
  const std::uint64_t one = 1;
  if (impl_->thread.joinable()) {
    // One write makes the eventfd readable and wakes the thread's poll.
    [[maybe_unused]] const ssize_t written = ::write(impl_->stopEvent, &one, sizeof one);
    impl_->thread.join();
  }
  ::close(impl_->stopEvent);
  // Reset, so start() can be called again after stop().
  impl_->stopEvent = -1;
}

}  // namespace platform
