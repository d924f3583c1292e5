// Locales by identifier, and the user's current one.
#pragma once

#include <optional>
#include <string>

namespace platform {

// A locale identifier such as "en_US", "de_DE" or "en_US_POSIX". Immutable value; safe to share
// between threads. current() and setCurrent() are safe from any thread.
class Locale {
 public:
  // The locale `identifier`; any text is kept, an unknown one formats with root data.
  explicit Locale(std::string identifier) : identifier_(std::move(identifier)) {}

  // The user's current locale, read anew on every call: the one set by setCurrent(), else the
  // device profile's locale, else $LANG without its encoding and modifier ("de_DE.UTF-8" gives
  // "de_DE"), else "en_US" (also for "C" and "POSIX").
  static Locale current();
  // Fixes the current locale for this process (tests); nothing returns to the usual order.
  static void setCurrent(std::optional<std::string> identifier);

  const std::string& identifier() const { return identifier_; }

  friend bool operator==(const Locale&, const Locale&) = default;

 private:
  std::string identifier_;
};

}  // namespace platform
