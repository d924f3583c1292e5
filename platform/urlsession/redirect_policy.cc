/*
 * Turns one redirect response into either the next request or the error that ends the task. It
 * checks the Location first, then its scheme, then the redirect count, so a missing or non-HTTP
 * Location is reported even past the limit.
 */
#include "platform/urlsession/redirect_policy.h"

#include <optional>

namespace platform {

std::variant<RedirectHop, Error> followRedirect(int status, const char* location, const URL& from,
                                                const std::string& method, bool sendsBody,
                                                int redirectsSoFar) {
  std::optional<URL> next = location ? URL::string(location) : std::nullopt;
  if (!next) return Error::urlError(NSURLErrorBadServerResponse, from.absoluteString());
  if (next->scheme() != "http" && next->scheme() != "https") {
    return Error::urlError(NSURLErrorUnsupportedURL, next->absoluteString());
  }
  // The hop being made counts: after 15 redirects a 16th is still followed, but after 16 a 17th
  // fails.
  if (redirectsSoFar + 1 > kMaximumRedirects) {
    return Error::urlError(NSURLErrorHTTPTooManyRedirects, from.absoluteString());
  }
  if ((status == 303 && method != "HEAD") ||
      ((status == 301 || status == 302) && method == "POST")) {
    // The rewritten request drops its body whatever sendsBody was; a 307 or 308 never reaches
    // here, so it keeps both method and body.
    return RedirectHop{std::move(*next), "GET", false};
  }
  return RedirectHop{std::move(*next), method, sendsBody};
}

}  // namespace platform
