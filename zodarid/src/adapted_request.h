// Kit-internal: the adapter chain that turns a Request into a platform request.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OrvantaZodaRid/any_error.h"
#include "OrvantaZodaRid/request.h"
#include "OrvantaZodaRid/result.h"

namespace zodarid {

// The User-Agent text: bundle identifier "/" version " OrvantaNetwork (" model "; CPU iPhone OS "
// system version with "_" for "." " like Mac OS X)"; missing or non-text entries of the
// information dictionary give empty texts.
std::string makeUserAgent(const platform::Dictionary& infoDictionary, std::string_view deviceModel,
                          std::string_view systemVersion);
// makeUserAgent for the main bundle and the current device, computed once per process.
const std::string& defaultUserAgent();

// The query and form encoding shared by URLQueryEncoder and FormURLEncoder. Stateless.
struct URLEncoder {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // The escaped pairs of `parameters`, top-level keys sorted by the platform's text ordering,
  // written key=value and joined with "&".
  static std::string queryString(const platform::Dictionary& parameters);
  // Appends to `pairs` the escaped pairs for `key` (unescaped, as built so far) and `value`:
  // nested dictionaries as key[member] in their own order, arrays as key[] per element, booleans
  // (also as number objects) as true/false, numbers in decimal, anything else by its description.
  static void queryPairs(const std::string& key, const platform::Value& value, Pairs& pairs);
  // Percent-encoding with the query-allowed characters minus ":#[]@!$&'()*+,;=".
  static std::string escape(std::string_view text);
};

// Sets "User-Agent" to defaultUserAgent(), then each of `headers` in turn (replacing).
struct HeaderAdapter final : RequestAdapter {
  explicit HeaderAdapter(std::optional<HTTPHeaderFields> headers) : headers(std::move(headers)) {}
  std::optional<AnyError> adapted(platform::URLRequest& request) const override;
  std::optional<HTTPHeaderFields> headers;
};

// Appends the encoded parameters to the URL's query ("&" after an existing one, kept as it is);
// an empty dictionary leaves the URL alone.
struct URLQueryEncoder final : RequestAdapter, URLEncoder {
  explicit URLQueryEncoder(platform::Dictionary parameters) : parameters(std::move(parameters)) {}
  std::optional<AnyError> adapted(platform::URLRequest& request) const override;
  platform::Dictionary parameters;
};

// Sends the body parameters as `encoding` says: nothing for none, a form or JSON.
struct BodyAdapter final : RequestAdapter {
  BodyAdapter(platform::Dictionary parameters, BodyEncoding encoding)
      : parameters(std::move(parameters)), encoding(encoding) {}
  std::optional<AnyError> adapted(platform::URLRequest& request) const override;
  platform::Dictionary parameters;
  BodyEncoding encoding;
};

// Content-Type "application/x-www-form-urlencoded; charset=utf-8" and the query-string body.
struct FormURLEncoder final : RequestAdapter, URLEncoder {
  explicit FormURLEncoder(platform::Dictionary parameters) : parameters(std::move(parameters)) {}
  std::optional<AnyError> adapted(platform::URLRequest& request) const override;
  platform::Dictionary parameters;
};

// The compact JSON body, then Content-Type "application/json"; fails with jsonEncodeFailed.
struct JSONEncoder final : RequestAdapter {
  explicit JSONEncoder(platform::Dictionary parameters) : parameters(std::move(parameters)) {}
  std::optional<AnyError> adapted(platform::URLRequest& request) const override;
  platform::Dictionary parameters;
};

// A Request with the full adapter chain: method, query (when there are query parameters), body
// (when there are body parameters), headers, then the request's own adapters. Used on the
// sending thread while `request` is alive.
class AdaptedRequest final : public Request {
 public:
  explicit AdaptedRequest(const Request& request) : request(request) {}

  platform::URL baseURL() const override { return request.baseURL(); }
  std::string path() const override { return request.path(); }
  HTTPMethod method() const override { return request.method(); }
  std::optional<platform::Dictionary> queryParameters() const override {
    return request.queryParameters();
  }
  std::optional<platform::Dictionary> bodyParameters() const override {
    return request.bodyParameters();
  }
  BodyEncoding bodyEncoding() const override { return request.bodyEncoding(); }
  std::optional<HTTPHeaderFields> headers() const override { return request.headers(); }
  RequestAdapters adapters() const override;
  platform::URLRequestCachePolicy cachePolicy() const override { return request.cachePolicy(); }
  double timeoutInterval() const override { return request.timeoutInterval(); }

  // The finished platform request, or the error of the first adapter that fails (the remaining
  // adapters do not run).
  Result<platform::URLRequest, AnyError> makeURLRequest() const;

  const Request& request;
};

}  // namespace zodarid
