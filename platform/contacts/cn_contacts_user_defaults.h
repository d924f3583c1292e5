// The user's contacts settings.
#pragma once

#include <string>

namespace platform {

// The contacts settings the user chose. Safe from any thread.
class CNContactsUserDefaults {
 public:
  static CNContactsUserDefaults& sharedDefaults();

  // The country code for phone numbers and addresses, in lower case as the phone gives it: the
  // device profile's raw "contactsCountryCode" when it is text, else the region of the current
  // locale ("de_DE" gives "de"), else "". Read anew on every call.
  std::string countryCode() const;

 private:
  CNContactsUserDefaults() = default;
};

}  // namespace platform
