// Calendars, zones and formatters when ICU cannot allocate: each says why (std::bad_alloc with a
// reason) instead of using what ICU did not make, and work on the shared pool that runs into it
// ends with a logged reason instead of ending the process. A process of its own: ICU takes its
// allocator only before its first use.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unicode/uclean.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/foundation/calendar.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/time_zone.h"
#include "platform/oslog/os_log.h"
#include "platform/testing/temp_home.h"

namespace {

using namespace std::chrono_literals;

// While set, every allocation ICU asks for fails.
std::atomic<bool> gFailing{false};

void* allocate(const void*, size_t size) { return gFailing ? nullptr : std::malloc(size); }
void* reallocate(const void*, void* block, size_t size) {
  return gFailing ? nullptr : std::realloc(block, size);
}
void release(const void*, void* block) { std::free(block); }

// ICU's allocations fail for the life of the object.
class FailingICU {
 public:
  FailingICU() { gFailing = true; }
  ~FailingICU() { gFailing = false; }
  FailingICU(const FailingICU&) = delete;
  FailingICU& operator=(const FailingICU&) = delete;
};

// Runs `operation` and returns the reason it gave for failing: what() of the std::bad_alloc it
// threw, or a note that it did not throw one.
std::string failure(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const std::bad_alloc& error) {
    return error.what();
  }
  return "no std::bad_alloc";
}

TEST(ICUMemory, OperationsSayWhyInsteadOfUsingWhatICUDidNotMake) {
  ::unsetenv("TZ");
  platform::testing::TempHome home;
  platform::TimeZone::setCurrent("Europe/Berlin");
  // ICU keeps the failure of a first load of its data for the rest of the process, so the data
  // the formatters need is loaded before allocations fail.
  platform::DateFormatter warm;
  warm.setDateFormat("yyyy-MM-dd");
  ASSERT_EQ(warm.string(platform::Date{0}), "1970-01-01");
  const platform::Calendar made(platform::Calendar::Identifier::gregorian);
  platform::DateFormatter withCalendar;
  withCalendar.setTimeZone(*platform::TimeZone::named("UTC"));
  withCalendar.setCalendar(made);
  withCalendar.setDateFormat("yyyy");
  struct Case {
    const char* name;
    std::function<void()> operation;
  };
  const Case cases[] = {
      {"gregorian calendar",
       [] { platform::Calendar calendar(platform::Calendar::Identifier::gregorian); }},
      {"current calendar", [] { platform::Calendar::current(); }},
      {"copy of a calendar", [&] { platform::Calendar copy(made); }},
      {"next matching date",
       [&] { made.nextDate(platform::Date{0}, platform::DateComponents{.hour = 9}); }},
      {"named zone", [] { platform::TimeZone::named("Asia/Tokyo"); }},
      {"current zone", [] { platform::TimeZone::current(); }},
      {"host's zone",
       [] {
         platform::TimeZone::setCurrent(std::nullopt);
         platform::TimeZone::current();
       }},
      {"formatter's text",
       [] {
         platform::DateFormatter fresh;
         fresh.setDateFormat("yyyy-MM-dd");
         fresh.string(platform::Date{0});
       }},
      {"formatter with a calendar", [&] { withCalendar.string(platform::Date{0}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string reason;
    {
      FailingICU failing;
      reason = failure(c.operation);
    }
    EXPECT_NE(reason.find("ICU"), std::string::npos) << reason;
    platform::TimeZone::setCurrent("Europe/Berlin");
  }

  // Nothing is left broken: with memory back, the same work succeeds.
  platform::Calendar calendar(platform::Calendar::Identifier::gregorian);
  EXPECT_EQ(calendar.component(platform::Calendar::Component::year, platform::Date{0}), 1970);
  platform::Calendar copy(made);
  EXPECT_TRUE(copy.nextDate(platform::Date{0}, platform::DateComponents{.hour = 9}));
  platform::DateFormatter fresh;
  fresh.setDateFormat("yyyy-MM-dd");
  EXPECT_EQ(fresh.string(platform::Date{0}), "1970-01-01");
  EXPECT_EQ(withCalendar.string(platform::Date{0}), "1970");
  platform::TimeZone::setCurrent(std::nullopt);
  EXPECT_FALSE(platform::TimeZone::current().identifier().empty());
}

// A calendar made on the shared pool while ICU cannot allocate: the work ends, the log says why,
// and the pool goes on with the next work.
TEST(ICUMemory, PoolWorkThatRunsOutOfMemoryIsLogged) {
  platform::testing::TempHome home;
  platform::TimeZone::setCurrent("Europe/Berlin");
  std::mutex mutex;
  std::vector<std::string> logged;
  platform::OSLog::setCaptureHook([&](const platform::OSLogEntry& entry) {
    std::lock_guard lock(mutex);
    logged.push_back(entry.message);
  });
  std::atomic<bool> next{false};
  auto queue = platform::DispatchQueue::makeSerial("test.icu-memory");
  gFailing = true;
  queue->async([] { platform::Calendar calendar(platform::Calendar::Identifier::gregorian); });
  queue->async([&] {
    gFailing = false;
    next = true;
  });
  // The strand may go on with the next work before the pool has logged why the first one ended.
  const auto loggedCount = [&] {
    std::lock_guard lock(mutex);
    return logged.size();
  };
  for (int i = 0; i < 10000 && (!next || loggedCount() == 0); ++i) {
    std::this_thread::sleep_for(1ms);
  }
  gFailing = false;
  platform::OSLog::setCaptureHook(nullptr);
  EXPECT_TRUE(next);
  std::lock_guard lock(mutex);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("ICU"), std::string::npos) << logged[0];
  platform::TimeZone::setCurrent(std::nullopt);
}

}  // namespace

int main(int argc, char** argv) {
  UErrorCode status = U_ZERO_ERROR;
  u_setMemoryFunctions(nullptr, allocate, reallocate, release, &status);
  if (U_FAILURE(status)) {
    std::fprintf(stderr, "icu_memory_test: ICU refused the allocator: %s\n", u_errorName(status));
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
