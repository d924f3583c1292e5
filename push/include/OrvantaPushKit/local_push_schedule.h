// How a local notification definition becomes requests: their identifiers and triggers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "OrvantaPushKit/local_push_model.h"
#include "platform/foundation/calendar.h"

namespace pushkit {

// One request OVPush::addLocalPush() makes of a definition.
struct LocalPushRequestPlan {
  std::string identifier;
  // The calendar trigger's date components, in the current calendar and time zone; nothing
  // when the calendar cannot express the fire time: the request is then not scheduled.
  std::optional<platform::DateComponents> dateComponents;
  bool repeats = false;
  // Whether the request is added only when its do-not-disturb rule allows (one-shot requests).
  bool testsRule = false;
};

// The requests OVPush::addLocalPush() makes of `pushEntity` when it has content variants, in the
// order it adds them: one under its identifier, or, for a repeating definition with a
// do-not-disturb rule (any value but 0), 21 one-shot requests whose identifiers are the
// identifier followed by the day index 0 to 20, one day (86400 s) apart from the alarm time.
// Components come from the current calendar and time zone (Calendar::current()).
std::vector<LocalPushRequestPlan> localPushSchedule(const LocalPushModel& pushEntity);

}  // namespace pushkit
