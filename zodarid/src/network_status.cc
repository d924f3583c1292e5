/*
 * Converts network statuses to and from raw strings through one table, so both directions use the
 * same pairs; for example, cellular4G reads as "4G" and "4G" reads back as cellular4G.
 */
#include "OrvantaZodaRid/network_status.h"

#include <array>
#include <utility>

namespace zodarid {

namespace {

constexpr std::array<std::pair<NetworkStatus, std::string_view>, 7> kRawValues{{
    {NetworkStatus::wifi, "wifi"},
    {NetworkStatus::cellular2G, "2G"},
    {NetworkStatus::cellular3G, "3G"},
    {NetworkStatus::cellular4G, "4G"},
    {NetworkStatus::cellular5G, "5G"},
    {NetworkStatus::unavailable, "no_network"},
    {NetworkStatus::unset, "unset"},
}};

}  // namespace

std::string_view rawValue(NetworkStatus status) {
  for (const auto& [candidate, raw] : kRawValues) {
    if (candidate == status) return raw;
  }
  // A status that is not in the table reads as "unset".
  return "unset";
}

std::optional<NetworkStatus> NetworkStatusFromRaw(std::string_view raw) {
  for (const auto& [status, candidate] : kRawValues) {
    // Matching is exact and case-sensitive: "5G" gives cellular5G, while "5g" gives nullopt.
    if (candidate == raw) return status;
  }
  return std::nullopt;
}

}  // namespace zodarid
