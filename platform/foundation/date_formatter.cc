/*
 * Turns dates into text and text into dates through one ICU SimpleDateFormat, built lazily from
 * the stored pattern, locale, time zone and optional calendar. Every setter drops the built
 * formatter, so the next string() or date() rebuilds it with all current settings.
 */
#include "platform/foundation/date_formatter.h"

#include <unicode/smpdtfmt.h>

#include "platform/foundation/calendar_impl.h"

namespace platform {

namespace {

constexpr const char* kNoFormatter = "ICU could not allocate a date formatter";

}  // namespace

struct DateFormatter::Impl {
  std::unique_ptr<icu::SimpleDateFormat> format;  // null when the pattern or locale is unusable
};

DateFormatter::DateFormatter() : locale_(Locale::current()), timeZone_(TimeZone::current()) {}
DateFormatter::~DateFormatter() = default;

void DateFormatter::setDateFormat(std::string pattern) {
  dateFormat_ = std::move(pattern);
  impl_.reset();
}

void DateFormatter::setLocale(Locale locale) {
  locale_ = std::move(locale);
  impl_.reset();
}

void DateFormatter::setTimeZone(TimeZone timeZone) {
  timeZone_ = std::move(timeZone);
  impl_.reset();
}

void DateFormatter::setCalendar(const Calendar& calendar) {
  calendar_ = calendar;
  impl_.reset();
}

// A failed build is cached too: with format left null, string() gives "" and date() nothing until
// a setter resets impl_.
DateFormatter::Impl& DateFormatter::impl() const {
  if (impl_) return *impl_;
  auto made = std::make_unique<Impl>();
  UErrorCode status = U_ZERO_ERROR;
  // en_US_POSIX and other aliases answer U_USING_FALLBACK_WARNING, which is not a failure.
  auto format =
      madeByICU(new icu::SimpleDateFormat(icu::UnicodeString::fromUTF8(dateFormat_),
                                          icu::Locale(locale_.identifier().c_str()), status),
                kNoFormatter);
  // Checked before U_SUCCESS so that an allocation failure throws instead of being cached as an
  // unusable pattern.
  if (status == U_MEMORY_ALLOCATION_ERROR) throw ICUAllocationError(kNoFormatter);
  if (U_SUCCESS(status)) {
    // The calendar is adopted before the zone, so the formatter's own time zone replaces the one
    // the cloned calendar carried.
    if (calendar_) {
      format->adoptCalendar(madeByICU(calendar_->impl_->calendar->clone(), kNoFormatter).release());
    }
    format->adoptTimeZone(makeICUTimeZone(timeZone_).release());
    // Strict parsing: no lenient field overflow, no skipped wall times, exact literals.
    format->setLenient(false);
    made->format = std::move(format);
  }
  impl_ = std::move(made);
  return *impl_;
}

std::string DateFormatter::string(Date from) const {
  auto& format = impl().format;
  if (!format) return {};
  icu::UnicodeString text;
  // ICU counts milliseconds since 1970, hence the factor 1000 here and the division in date().
  format->format(from.secondsSince1970 * 1000.0, text);
  if (text.isBogus()) throw ICUAllocationError("ICU could not allocate a date's text");
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::optional<Date> DateFormatter::date(std::string_view from) const {
  auto& format = impl().format;
  if (!format || from.empty()) return std::nullopt;
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(from.data(), static_cast<int32_t>(from.size())));
  icu::ParsePosition position(0);
  UDate millis = format->parse(text, position);
  // Fails when ICU reports an error or stops early: "2024-01-01x" against "yyyy-MM-dd" leaves one
  // character unread and gives nothing.
  if (position.getErrorIndex() >= 0 || position.getIndex() != text.length()) return std::nullopt;
  return Date{millis / 1000.0};
}

}  // namespace platform
