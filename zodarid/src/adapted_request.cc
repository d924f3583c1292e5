/*
 * Turns a Request into a platform URL request by running an ordered chain of adapters over one
 * request object, each editing it in place or returning an error. AdaptedRequest::adapters builds
 * the chain: HTTP method, query parameters, body, headers, then the request's own adapters.
 * makeURLRequest starts from the base URL plus path and applies the chain in that order, stopping
 * at the first failure. URLEncoder holds the key/value encoding that both the URL query and the
 * form body use. The User-Agent text is computed once per process and set by the header adapter.
 */
#include "adapted_request.h"

#include <algorithm>
#include <charconv>
#include <ctime>

#include "OrvantaZodaRid/json.h"
#include "OrvantaZodaRid/networking_error.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/json.h"
#include "platform/foundation/text_order.h"
#include "platform/foundation/url_components.h"
#include "platform/uikit/ui_device.h"

namespace zodarid {

namespace {

// Gives an empty text when the key is absent or its value is not a string, so the User-Agent keeps
// its shape with blank parts.
std::string textEntry(const platform::Dictionary& info, std::string_view key) {
  const platform::Value* value = info.find(key);
  return value && value->asString() ? *value->asString() : std::string();
}

std::string numberText(const platform::Value& value) {
  char buffer[64];
  std::to_chars_result result{};
  // The signed form is tried first, then unsigned, then the double, so an integer such as 3 prints
  // as "3" rather than "3.0"; 64 bytes hold the longest of these forms, and to_chars writes no
  // terminator, so the text ends at result.ptr.
  if (auto i = value.asInt64()) {
    result = std::to_chars(buffer, buffer + sizeof buffer, *i);
  } else if (auto u = value.asUInt64()) {
    result = std::to_chars(buffer, buffer + sizeof buffer, *u);
  } else {
    // The shortest decimal form that reads back as the same double.
    result = std::to_chars(buffer, buffer + sizeof buffer, *value.asDouble());
  }
  return std::string(buffer, result.ptr);
}

// How the platform prints a value that is neither container, number nor boolean.
std::string describe(const platform::Value& value) {
  // Numbers, booleans and containers are handled before queryPairs calls this, so they fall to the
  // default and give an empty text.
  switch (value.kind()) {
    case platform::Value::Kind::String:
      return *value.asString();
    case platform::Value::Kind::Null:
      return "<null>";
    case platform::Value::Kind::Data:
      return std::to_string(value.asData()->size()) + " bytes";
    case platform::Value::Kind::Date: {
      // The cast drops any fraction of a second, and the text is always written in UTC with a
      // fixed "+0000".
      const std::time_t seconds = static_cast<std::time_t>(value.asDate()->secondsSince1970);
      std::tm parts{};
      gmtime_r(&seconds, &parts);
      char buffer[40];
      std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +0000", &parts);
      return buffer;
    }
    case platform::Value::Kind::Object:
      return value.asObject()->description;
    default:
      return {};
  }
}

// Copies the text's bytes without a terminating zero.
platform::Data bytesOf(const std::string& text) { return platform::Data(text.begin(), text.end()); }

}  // namespace

// ---- User-Agent ----

std::string makeUserAgent(const platform::Dictionary& infoDictionary, std::string_view deviceModel,
                          std::string_view systemVersion) {
  std::string version(systemVersion);
  // Dots become underscores, as in "17.2.1" to "17_2_1".
  std::replace(version.begin(), version.end(), '.', '_');
  return textEntry(infoDictionary, "CFBundleIdentifier") + "/" +
         textEntry(infoDictionary, "CFBundleShortVersionString") + " OrvantaNetwork (" +
         std::string(deviceModel) + "; CPU iPhone OS " + version + " like Mac OS X)";
}

const std::string& defaultUserAgent() {
  // The lambda runs once, on first use; later calls return the same stored text.
  static const std::string userAgent = [] {
    auto& device = platform::UIDevice::current();
    return makeUserAgent(platform::Bundle::main().infoDictionary(), device.model(),
                         device.systemVersion());
  }();
  return userAgent;
}

// ---- query and form encoding ----

std::string URLEncoder::escape(std::string_view text) {
  // The reserved characters are taken out of the allowed set so they are percent-encoded: a "&" or
  // "=" inside a value cannot split a pair, and the brackets added for nesting are escaped too.
  static const platform::CharacterSet allowed =
      platform::CharacterSet::urlQueryAllowed().subtracting(":#[]@!$&'()*+,;=");
  return platform::addingPercentEncoding(text, allowed);
}

// Keys are built unescaped through the recursion and escaped only at the leaves, so {"a": {"b":
// 1}} gives one pair, key "a[b]" escaped as a whole, value "1"; {"ids": [1, 2]} gives two pairs
// with key "ids[]". An empty dictionary or array adds no pair.
void URLEncoder::queryPairs(const std::string& key, const platform::Value& value, Pairs& pairs) {
  if (const platform::Dictionary* nested = value.asDictionary()) {
    for (const auto& [member, element] : *nested)
      queryPairs(key + "[" + member + "]", element, pairs);
  } else if (const platform::Array* list = value.asArray()) {
    for (const auto& element : *list) queryPairs(key + "[]", element, pairs);
  } else if (value.isNumber()) {
    pairs.emplace_back(escape(key), escape(numberText(value)));
  } else if (const bool* flag = value.asBool()) {
    // The words true and false have no reserved characters, so they are stored without escaping.
    pairs.emplace_back(escape(key), *flag ? "true" : "false");
  } else {
    // Null, strings, data, dates and objects use describe(), so a null value is sent as the
    // escaped text "<null>".
    pairs.emplace_back(escape(key), escape(describe(value)));
  }
}

// Only the top-level keys are sorted, by pointer so no entry is copied; the result is the same
// text for the same parameters, and an empty dictionary gives an empty string.
std::string URLEncoder::queryString(const platform::Dictionary& parameters) {
  std::vector<const platform::Dictionary::Entry*> entries;
  entries.reserve(parameters.size());
  for (const auto& entry : parameters) entries.push_back(&entry);
  std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) {
    return platform::textPrecedes(a->first, b->first);
  });
  Pairs pairs;
  for (const auto* entry : entries) queryPairs(entry->first, entry->second, pairs);
  std::string out;
  for (const auto& [key, value] : pairs) {
    // "&" goes only between pairs, never before the first or after the last.
    if (!out.empty()) out += '&';
    out += key;
    out += '=';
    out += value;
  }
  return out;
}

// ---- adapters ----

std::optional<AnyError> HeaderAdapter::adapted(platform::URLRequest& request) const {
  // The User-Agent is set before the caller's headers, and setValue replaces, so a "User-Agent"
  // entry in `headers` wins.
  request.setValue(defaultUserAgent(), "User-Agent");
  if (headers) {
    for (const auto& [field, value] : *headers) request.setValue(value, field);
  }
  return std::nullopt;
}

std::optional<AnyError> URLQueryEncoder::adapted(platform::URLRequest& request) const {
  // A platform request here always has a URL, so the missing-URL failure cannot arise.
  std::optional<platform::URLComponents> components = platform::URLComponents::fromURL(request.url);
  // A URL the components cannot parse, or no parameters, leaves the request unchanged and is not
  // an error.
  if (!components || parameters.empty()) return std::nullopt;
  std::string query;
  // The existing query is already percent-encoded and is kept byte for byte: a URL ending "?a=1"
  // with {b: 2} gets the query "a=1&b=2".
  if (const auto& existing = components->percentEncodedQuery()) query = *existing + "&";
  query += queryString(parameters);
  // The percent-encoded setter is used because queryString has already escaped every key and
  // value; the plain setter would encode them a second time.
  components->setPercentEncodedQuery(std::move(query));
  std::optional<platform::URL> url = components->url();
  // The components make no URL only for a text the parser rejects; sending the request without
  // its query would lose the parameters, so it fails as a request without a URL.
  if (!url) {
    return NetworkingError::requestError(NetworkingError::RequestErrorReason::missingURL());
  }
  request.url = std::move(*url);
  return std::nullopt;
}

std::optional<AnyError> BodyAdapter::adapted(platform::URLRequest& request) const {
  // none leaves the body and Content-Type untouched.
  switch (encoding) {
    case BodyEncoding::none:
      return std::nullopt;
    case BodyEncoding::formURL:
      return FormURLEncoder(parameters).adapted(request);
    case BodyEncoding::json:
      return JSONEncoder(parameters).adapted(request);
  }
  // Reached only for a value outside the enumeration, which is treated like none.
  return std::nullopt;
}

std::optional<AnyError> FormURLEncoder::adapted(platform::URLRequest& request) const {
  // An empty dictionary still sets the form Content-Type, with an empty body.
  request.setValue("application/x-www-form-urlencoded; charset=utf-8", "Content-Type");
  request.httpBody = bytesOf(queryString(parameters));
  return std::nullopt;
}

std::optional<AnyError> JSONEncoder::adapted(platform::URLRequest& request) const {
  const platform::Value object(parameters);
  // Validation comes first so an unserialisable object reports invalidObject rather than the
  // writer's error.
  if (!platform::JSONSerialization::isValidJSONObject(object)) {
    return NetworkingError::requestError(NetworkingError::RequestErrorReason::jsonEncodeFailed(
        JSONUtils::ParseError::invalidObject()));
  }
  platform::Error writeError;
  // Options 0 writes the compact form.
  std::optional<std::string> text = platform::JSONSerialization::data(object, 0, &writeError);
  if (!text) {
    return NetworkingError::requestError(
        NetworkingError::RequestErrorReason::jsonEncodeFailed(writeError));
  }
  request.httpBody = bytesOf(*text);
  // Content-Type is set only after the body is written, so a failure leaves the request's headers
  // as they were.
  request.setValue("application/json", "Content-Type");
  return std::nullopt;
}

// ---- the chain ----

RequestAdapters AdaptedRequest::adapters() const {
  // The request's own adapters are fetched once and moved into the chain below.
  RequestAdapters own = request.adapters();
  RequestAdapters chain;
  // Four is the most built-in adapters the chain can get: method, query, body and headers.
  chain.reserve(4 + own.size());
  chain.push_back(std::make_shared<CustomRequestAdapter>(
      [method = request.method().rawValue](platform::URLRequest& urlRequest) {
        urlRequest.httpMethod = method;
        return std::optional<AnyError>();
      }));
  if (auto query = request.queryParameters()) {
    chain.push_back(std::make_shared<URLQueryEncoder>(std::move(*query)));
  }
  if (auto body = request.bodyParameters()) {
    chain.push_back(std::make_shared<BodyAdapter>(std::move(*body), request.bodyEncoding()));
  }
  // Added even when there are no headers, so every request gets the User-Agent.
  chain.push_back(std::make_shared<HeaderAdapter>(request.headers()));
  // The request's own adapters run last and see everything the built-in ones set; null entries are
  // skipped.
  for (auto& adapter : own) {
    if (adapter) chain.push_back(std::move(adapter));
  }
  return chain;
}

Result<platform::URLRequest, AnyError> AdaptedRequest::makeURLRequest() const {
  const std::string relativePath = path();
  const platform::URL base = baseURL();
  // An empty path keeps the base URL unchanged instead of appending an empty component.
  platform::URLRequest urlRequest(
      relativePath.empty() ? base : base.appendingPathComponent(relativePath), cachePolicy(),
      timeoutInterval());
  // adapters() here is this object's override, the full chain, not only the request's own list.
  for (const auto& adapter : adapters()) {
    // The first failure is returned at once: later adapters do not run and the partly adapted
    // request is dropped.
    if (std::optional<AnyError> failure = adapter->adapted(urlRequest)) return std::move(*failure);
  }
  return urlRequest;
}

}  // namespace zodarid
