// The proxies the environment names for a URL session, read the way libcurl reads them.
#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/url.h"

namespace platform {

// The proxy variables of the environment, read once when a session is made and handed to libcurl
// with every transfer, so libcurl does not read them again for every connection it considers.
// A variable that is set, even to nothing, ends the search, as it does for libcurl.
struct ProxyEnvironment {
  std::string http;     // http_proxy (never HTTP_PROXY), all_proxy, ALL_PROXY
  std::string https;    // https_proxy, HTTPS_PROXY, all_proxy, ALL_PROXY
  std::string noProxy;  // no_proxy, NO_PROXY: hosts reached directly, comma-separated

  static ProxyEnvironment read();

  // The proxy for a URL of `scheme`; empty for none.
  const std::string& proxyFor(std::string_view scheme) const {
    return scheme == "https" ? https : http;
  }
  // Whether a request for `url` goes through a proxy: one is named for its scheme, and
  // `noProxy` does not name its host ("*" names every host, ".example.com" and "example.com"
  // the host and those below it).
  bool usesProxy(const URL& url) const;
};

}  // namespace platform
