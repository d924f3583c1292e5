// Timeline entries, reload policies and timelines of widgets.
#pragma once

#include <concepts>
#include <vector>

#include "platform/foundation/value.h"

namespace platform {

// A timeline entry: any copyable value with the instant it is to be shown at as `date`.
template <class T>
concept TimelineEntry = std::copy_constructible<T> && requires(const T& entry) {
  { entry.date } -> std::convertible_to<Date>;
};

// When the host asks the provider for the next timeline. A plain value: copies may go to any
// thread.
struct TimelineReloadPolicy {
  enum class Kind { atEnd, after, never };
  Kind kind = Kind::atEnd;
  Date date;  // the earliest reload instant, for `after`

  // Reload once the last entry's date has passed.
  static TimelineReloadPolicy atEnd() { return {Kind::atEnd, {}}; }
  // Reload no earlier than `date`.
  static TimelineReloadPolicy after(Date date) { return {Kind::after, date}; }
  // Reload only when the app asks for it.
  static TimelineReloadPolicy never() { return {Kind::never, {}}; }

  friend bool operator==(const TimelineReloadPolicy&, const TimelineReloadPolicy&) = default;
};

// The entries a provider hands to the host, in date order, and when to ask again. A plain value:
// copies may go to any thread.
template <TimelineEntry Entry>
struct Timeline {
  std::vector<Entry> entries;
  TimelineReloadPolicy policy;
};

}  // namespace platform
