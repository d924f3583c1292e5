// The host's time zone asked for by several threads at the very first use in a process, with
// neither $TZ nor a device-profile zone: a process of its own, so the first use is this one.
// Under ThreadSanitizer a race between two detections of the host zone fails the run.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/calendar.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/time_zone.h"
#include "platform/testing/temp_home.h"

namespace {

TEST(TimeZone, FirstUseOfTheHostZoneFromManyThreadsAgrees) {
  ::unsetenv("TZ");
  platform::testing::TempHome home;  // no Device.json: no zone from the profile
  constexpr int kThreads = 6;
  std::barrier start(kThreads);
  std::vector<std::string> zones(kThreads), texts(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      if (i % 2 == 0) {
        zones[i] = platform::TimeZone::current().identifier();
      } else {
        // ICU's own default zone, made by a formatter that is given no zone of its own.
        platform::DateFormatter formatter;
        formatter.setDateFormat("yyyy-MM-dd");
        texts[i] = formatter.string(platform::Date{0});
        zones[i] = formatter.timeZone().identifier();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(zones[i].empty());
    EXPECT_EQ(zones[i], zones[0]);
  }
  EXPECT_EQ(platform::TimeZone::current().identifier(), zones[0]);
  EXPECT_EQ(platform::Calendar(platform::Calendar::Identifier::gregorian).timeZone().identifier(),
            zones[0]);
}

}  // namespace
