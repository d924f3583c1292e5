// Shared between the calendar, the time zone and the date formatter: the ICU calendar behind a
// Calendar, and how a failed ICU allocation is reported.
#pragma once

#include <unicode/calendar.h>

#include <memory>
#include <new>

#include "platform/foundation/calendar.h"

namespace platform {

struct Calendar::Impl {
  std::unique_ptr<icu::Calendar> calendar;
  TimeZone timeZone;
  Locale locale;
};

// What ICU could not allocate, thrown where it made nothing (a null object, or
// U_MEMORY_ALLOCATION_ERROR), so that nothing goes on with what it did not make. A
// std::bad_alloc whose what() says what was being made; making one allocates nothing.
class ICUAllocationError : public std::bad_alloc {
 public:
  // `what`: a text that lives for the process (a literal).
  explicit ICUAllocationError(const char* what) noexcept : what_(what) {}
  const char* what() const noexcept override { return what_; }

 private:
  const char* what_;
};

// Takes ownership of `made`; throws ICUAllocationError(`what`) when it is null.
template <typename T>
std::unique_ptr<T> madeByICU(T* made, const char* what) {
  if (made == nullptr) throw ICUAllocationError(what);
  return std::unique_ptr<T>(made);
}

// An ICU zone for `zone` (an unknown identifier gives ICU's unknown zone). Throws
// ICUAllocationError when ICU cannot allocate it.
std::unique_ptr<icu::TimeZone> makeICUTimeZone(const TimeZone& zone);

}  // namespace platform
