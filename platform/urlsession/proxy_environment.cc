/*
 * Reads the proxy environment variables once into a value. usesProxy() then decides for each URL
 * by the scheme's proxy and the comma-separated no_proxy list.
 */
#include "platform/urlsession/proxy_environment.h"

#include <cstdlib>
#include <initializer_list>

#include "platform/foundation/text.h"

namespace platform {

namespace {

// The value of the first of `names` that is set, even to nothing; empty when none is.
std::string firstSet(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    // getenv returns non-null for a variable set to an empty string, so an empty earlier name
    // still ends the search and hides later ones.
    if (const char* value = std::getenv(name)) return value;
  }
  return {};
}

}  // namespace

ProxyEnvironment ProxyEnvironment::read() {
  ProxyEnvironment environment;
  environment.http = firstSet({"http_proxy", "all_proxy", "ALL_PROXY"});
  environment.https = firstSet({"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"});
  environment.noProxy = firstSet({"no_proxy", "NO_PROXY"});
  return environment;
}

bool ProxyEnvironment::usesProxy(const URL& url) const {
  if (proxyFor(url.scheme()).empty()) return false;
  const std::string& host = url.host();
  std::string_view rest = noProxy;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    std::string_view entry = trimmingASCIIWhitespace(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    // A lone "*" entry turns the proxy off for every host.
    if (entry == "*") return false;
    // A leading dot is dropped, so ".example.com" and "example.com" behave alike.
    if (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
    // The entry must match the host's end on a label boundary. "example.com" matches
    // "api.example.com" and "example.com", but not "badexample.com", where the character before
    // the match is 'd'. Empty entries, as from ",,", match nothing.
    if (!entry.empty() && host.size() >= entry.size() &&
        equalsIgnoringASCIICase(std::string_view(host).substr(host.size() - entry.size()), entry) &&
        (host.size() == entry.size() || host[host.size() - entry.size() - 1] == '.')) {
      return false;
    }
  }
  return true;
}

}  // namespace platform
