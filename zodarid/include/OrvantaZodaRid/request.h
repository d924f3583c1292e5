// Descriptions of HTTP requests and the adapters that turn them into platform requests.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OrvantaZodaRid/any_error.h"
#include "platform/foundation/url.h"
#include "platform/foundation/value.h"
#include "platform/urlsession/url_request.h"

namespace zodarid {

// An HTTP method: any text, equal and hashed by that text (case-sensitive). Immutable value.
struct HTTPMethod {
  explicit HTTPMethod(std::string rawValue) : rawValue(std::move(rawValue)) {}
  std::string rawValue;

  static const HTTPMethod connect;
  static const HTTPMethod delete_;  // "DELETE" (`delete` is a C++ keyword)
  static const HTTPMethod get;
  static const HTTPMethod head;
  static const HTTPMethod options;
  static const HTTPMethod patch;
  static const HTTPMethod post;
  static const HTTPMethod put;
  static const HTTPMethod trace;

  friend bool operator==(const HTTPMethod&, const HTTPMethod&) = default;
};

inline const HTTPMethod HTTPMethod::connect{"CONNECT"};
inline const HTTPMethod HTTPMethod::delete_{"DELETE"};
inline const HTTPMethod HTTPMethod::get{"GET"};
inline const HTTPMethod HTTPMethod::head{"HEAD"};
inline const HTTPMethod HTTPMethod::options{"OPTIONS"};
inline const HTTPMethod HTTPMethod::patch{"PATCH"};
inline const HTTPMethod HTTPMethod::post{"POST"};
inline const HTTPMethod HTTPMethod::put{"PUT"};
inline const HTTPMethod HTTPMethod::trace{"TRACE"};

// How the body parameters are sent: not at all, as a form, or as JSON.
enum class BodyEncoding { none, formURL, json };

// One step that changes a platform request in place. Implementations say how they may be shared.
class RequestAdapter {
 public:
  virtual ~RequestAdapter() = default;
  // Changes `request`; returns the error when it fails, nothing when it succeeds.
  virtual std::optional<AnyError> adapted(platform::URLRequest& request) const = 0;
};

// An adapter made from a callable. Immutable; as thread-safe as its callable.
struct CustomRequestAdapter final : RequestAdapter {
  using Adapter = std::function<std::optional<AnyError>(platform::URLRequest&)>;
  explicit CustomRequestAdapter(Adapter adapter) : adapter(std::move(adapter)) {}
  // Calls the callable and passes its failure on unchanged.
  std::optional<AnyError> adapted(platform::URLRequest& request) const override {
    return adapter(request);
  }
  Adapter adapter;
};

using RequestAdapters = std::vector<std::shared_ptr<const RequestAdapter>>;
using HTTPHeaderFields = std::map<std::string, std::string>;

// The description of one HTTP request. A conforming type supplies baseURL, path and method and
// overrides the other properties it changes. Read by the session on the sending thread.
class Request {
 public:
  virtual ~Request() = default;

  virtual platform::URL baseURL() const = 0;
  virtual std::string path() const = 0;
  virtual HTTPMethod method() const = 0;
  // Parameters sent in the query; absent by default.
  virtual std::optional<platform::Dictionary> queryParameters() const { return std::nullopt; }
  // Parameters sent in the body as bodyEncoding says; absent by default.
  virtual std::optional<platform::Dictionary> bodyParameters() const { return std::nullopt; }
  virtual BodyEncoding bodyEncoding() const { return BodyEncoding::none; }
  // Header fields set after the kit's own; absent by default.
  virtual std::optional<HTTPHeaderFields> headers() const { return std::nullopt; }
  // The request's own adapters, run last in this order; none by default.
  virtual RequestAdapters adapters() const { return {}; }
  virtual platform::URLRequestCachePolicy cachePolicy() const {
    return platform::URLRequestCachePolicy::reloadIgnoringLocalCacheData;
  }
  // Seconds; 60 by default.
  virtual double timeoutInterval() const { return 60; }
};

// A ready-made request description with every property stored and settable. Its time-out starts
// at 15 seconds. A plain mutable object with no lock: finish setting it up before sending it, and
// change it on one thread at a time.
class RequestProvider : public Request {
 public:
  // A provider for `method` on baseURL/path: no parameters, no body encoding, no headers or
  // adapters, cache policy reloadIgnoringLocalCacheData, time-out 15 seconds.
  RequestProvider(platform::URL baseURL, std::string path, HTTPMethod method)
      : baseURL_(std::move(baseURL)), path_(std::move(path)), method_(std::move(method)) {}

  // A provider with method "GET" (or "POST") and the initialiser's defaults.
  static RequestProvider get(platform::URL baseURL, std::string path) {
    return RequestProvider(std::move(baseURL), std::move(path), HTTPMethod::get);
  }
  static RequestProvider post(platform::URL baseURL, std::string path) {
    return RequestProvider(std::move(baseURL), std::move(path), HTTPMethod::post);
  }

  platform::URL baseURL() const override { return baseURL_; }
  std::string path() const override { return path_; }
  HTTPMethod method() const override { return method_; }
  std::optional<platform::Dictionary> queryParameters() const override { return queryParameters_; }
  std::optional<platform::Dictionary> bodyParameters() const override { return bodyParameters_; }
  BodyEncoding bodyEncoding() const override { return bodyEncoding_; }
  std::optional<HTTPHeaderFields> headers() const override { return headers_; }
  RequestAdapters adapters() const override { return adapters_; }
  platform::URLRequestCachePolicy cachePolicy() const override { return cachePolicy_; }
  double timeoutInterval() const override { return timeoutInterval_; }

  void setBaseURL(platform::URL value) { baseURL_ = std::move(value); }
  void setPath(std::string value) { path_ = std::move(value); }
  void setMethod(HTTPMethod value) { method_ = std::move(value); }
  void setQueryParameters(std::optional<platform::Dictionary> value) {
    queryParameters_ = std::move(value);
  }
  void setBodyParameters(std::optional<platform::Dictionary> value) {
    bodyParameters_ = std::move(value);
  }
  void setBodyEncoding(BodyEncoding value) { bodyEncoding_ = value; }
  void setHeaders(std::optional<HTTPHeaderFields> value) { headers_ = std::move(value); }
  void setAdapters(RequestAdapters value) { adapters_ = std::move(value); }
  void setCachePolicy(platform::URLRequestCachePolicy value) { cachePolicy_ = value; }
  void setTimeoutInterval(double value) { timeoutInterval_ = value; }

 private:
  platform::URL baseURL_;
  std::string path_;
  HTTPMethod method_;
  std::optional<platform::Dictionary> queryParameters_;
  std::optional<platform::Dictionary> bodyParameters_;
  BodyEncoding bodyEncoding_ = BodyEncoding::none;
  std::optional<HTTPHeaderFields> headers_;
  RequestAdapters adapters_;
  platform::URLRequestCachePolicy cachePolicy_ =
      platform::URLRequestCachePolicy::reloadIgnoringLocalCacheData;
  double timeoutInterval_ = 15;
};

}  // namespace zodarid

// Hashes an HTTPMethod by its text.
template <>
struct std::hash<zodarid::HTTPMethod> {
  std::size_t operator()(const zodarid::HTTPMethod& method) const {
    return std::hash<std::string>{}(method.rawValue);
  }
};
