// How a URL session follows redirects: which responses redirect, and the request that follows.
#pragma once

#include <string>
#include <variant>

#include "platform/foundation/error.h"
#include "platform/foundation/url.h"

namespace platform {

// The most redirects one task follows.
inline constexpr int kMaximumRedirects = 16;

// Whether `status` redirects when its response names a Location: 301, 302, 303, 307 and 308.
inline bool isRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The request a redirect leads to.
struct RedirectHop {
  URL url;
  std::string method;
  bool sendsBody;
};

// The request that follows a redirect response with `status` from `from`, whose Location
// resolved to `location` (nullptr: none could be made), for a request sent with `method` (and
// its body when `sendsBody`), after `redirectsSoFar` redirects. A 303 (but for HEAD), and a 301
// or 302 answering a POST, turn into a GET without body, as browsers do; every other redirect
// keeps the method and body. Otherwise the error that ends the task: a bad server response for a
// Location that is no URL, an unsupported URL for one whose scheme is not http or https, too
// many redirects past kMaximumRedirects. Pure; any thread.
std::variant<RedirectHop, Error> followRedirect(int status, const char* location, const URL& from,
                                                const std::string& method, bool sendsBody,
                                                int redirectsSoFar);

}  // namespace platform
