// The kernel's routing tables as a path source, and how an interface gets its type.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/network/nw_path_source.h"

namespace platform {

// Watches link, address and route changes on an rtnetlink socket (its own thread) and turns each
// into a path: satisfied when a usable default route exists, that is a unicast default route of
// the main table whose interface is up, has carrier and holds a global address of the route's
// family; the interfaces of such routes are the path's interfaces, lowest route metric first.
// The device profile's raw "cellularInterfaces" (interface names) is read anew for every path.
// Used through NWPathMonitor: start() and stop() once each, from any thread.
class NetlinkPathSource final : public NWPathSource {
 public:
  NetlinkPathSource();
  // Stops watching.
  ~NetlinkPathSource() override;

  // Starts the watching thread. When no netlink socket can be opened, says why in the system
  // log and never calls `update`.
  void start(std::function<void(const NWPath&)> update) override;
  void stop() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// What the kernel says about an interface.
struct InterfaceFacts {
  std::string name;
  unsigned arpType = 0;  // ARPHRD_*
  unsigned flags = 0;    // IFF_*
};

// The type of an interface: cellular when `cellularNames` holds its name; loopback; wifi when
// `sysClassNet`/NAME has a "wireless" or "phy80211" entry; cellular when its "uevent" says
// DEVTYPE=wwan; wiredEthernet for any other Ethernet-type interface; else other. A name that could
// leave `sysClassNet` is not looked up there.
NWInterface::InterfaceType classifyInterface(
    const InterfaceFacts& facts, const std::vector<std::string>& cellularNames,
    const std::filesystem::path& sysClassNet = "/sys/class/net");

}  // namespace platform
