// The platform's ordering of texts.
#pragma once

#include <string_view>

namespace platform {

// Whether UTF-8 text `a` sorts before `b` in the platform's text ordering: by the code points of
// their canonically composed (NFC) forms, so for ASCII texts by bytes ("Z" before "a"). Texts that
// are canonically equivalent are equal. Stateless; safe from any thread.
bool textPrecedes(std::string_view a, std::string_view b);

}  // namespace platform
