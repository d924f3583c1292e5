/*
 * Tests how a request description becomes a platform URL request: query strings from URLEncoder,
 * URLs from base URL, path and query, bodies with their content types, header overrides, adapters
 * and the default user agent. The helper build runs AdaptedRequest::makeURLRequest and turns a
 * failed build into a test failure, so each test can go straight to checking fields. Most tests
 * are tables of cases, and SCOPED_TRACE names the failing case.
 */
#include "OrvantaZodaRid/request.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "OrvantaZodaRid/json.h"
#include "OrvantaZodaRid/networking_error.h"
#include "adapted_request.h"
#include "platform/foundation/bundle.h"
#include "platform/uikit/ui_device.h"

namespace {

using platform::Dictionary;
using platform::URL;
using platform::Value;
using zodarid::AdaptedRequest;
using zodarid::AnyError;
using zodarid::BodyEncoding;
using zodarid::HTTPMethod;
using zodarid::NetworkingError;
using zodarid::RequestProvider;
using zodarid::URLEncoder;

// Dereferences the parse result unchecked, so every literal passed here must be text that
// URL::string accepts.
URL url(const char* text) { return *URL::string(text); }

platform::URLRequest build(const zodarid::Request& request) {
  auto built = AdaptedRequest(request).makeURLRequest();
  // On failure the expectation fails with the error's description, and a placeholder request is
  // returned. The caller then fails on its own expectations instead of crashing on value().
  EXPECT_TRUE(built) << (built ? "" : built.error().description());
  return built ? built.value() : platform::URLRequest(url("http://invalid/"));
}

std::string text(const std::optional<platform::Data>& body) {
  return body ? std::string(body->begin(), body->end()) : "<none>";
}

TEST(URLEncoder, EncodesTheExampleExactly) {
  Dictionary parameters{{"b", 2}, {"a", Dictionary{{"x", "1 2"}}}, {"c", platform::Array{true, 3}}};
  // Top-level keys come out sorted (a, b, c). The nested key becomes a[x] with both brackets
  // escaped, the space becomes %20 rather than '+', and each array element repeats the key c[].
  EXPECT_EQ(URLEncoder::queryString(parameters), "a%5Bx%5D=1%202&b=2&c%5B%5D=true&c%5B%5D=3");
}

TEST(URLEncoder, SortingNestingKindsAndEscaping) {
  struct Case {
    const char* name;
    Dictionary parameters;
    const char* query;
  };
  // The cases pin the encoder's rules. Top-level sorting is byte-wise, so "Zeta" comes before
  // "alpha". Nested dictionaries keep their insertion order, z before a. Booleans print as words,
  // not 1/0. Doubles take their shortest form: 3.0 gives "3", and 1e20 gives "1e+20" with '+' sent
  // as %2B. '/', '?' and '~' stay raw, while '+', '&', '=' and brackets are escaped. Empty
  // containers add no pair. Null, dates and data fall back to a text description.
  const Case cases[] = {
      {"top-level keys sorted", {{"beta", 1}, {"alpha", 1}, {"Zeta", 1}}, "Zeta=1&alpha=1&beta=1"},
      {"nested keep their order", {{"n", Dictionary{{"z", 1}, {"a", 2}}}}, "n%5Bz%5D=1&n%5Ba%5D=2"},
      {"deep nesting",
       {{"a", Dictionary{{"b", platform::Array{Dictionary{{"c", 1}}}}}}},
       "a%5Bb%5D%5B%5D%5Bc%5D=1"},
      {"booleans are not numbers", {{"t", true}, {"one", 1}, {"f", false}}, "f=false&one=1&t=true"},
      {"shortest decimals",
       {{"d", 0.1}, {"e", 3.0}, {"g", 1e20}, {"h", -2.5e-7}},
       "d=0.1&e=3&g=1e%2B20&h=-2.5e-07"},
      {"big unsigned", {{"u", 18446744073709551615ull}}, "u=18446744073709551615"},
      {"escaping", {{"k y", "a+b&c=d/\xC3\xA9?~[]"}}, "k%20y=a%2Bb%26c%3Dd/%C3%A9?~%5B%5D"},
      {"empty containers give no pairs", {{"e", platform::Array{}}, {"n", Dictionary{}}}, ""},
      {"descriptions",
       {{"n", Value()}, {"d", platform::Date{0}}, {"b", platform::Data{1, 2, 3}}},
       "b=3%20bytes&d=1970-01-01%2000%3A00%3A00%20%2B0000&n=%3Cnull%3E"},
      {"empty", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(URLEncoder::queryString(c.parameters), c.query);
  }
}

// A Request conforming type that changes nothing but what it must supply.
struct PlainRequest : zodarid::Request {
  URL baseURL() const override { return url("http://h/api"); }
  std::string path() const override { return "items"; }
  HTTPMethod method() const override { return HTTPMethod::delete_; }
};

// Joins base URL and path with one slash. A plain request gets no body, ignores the local cache,
// times out after 60 s and carries User-Agent as its only header. Adding any default header breaks
// the exact-list check.
TEST(Request, APlainRequestGetsMethodPolicyTimeOutAndUserAgentOnly) {
  const platform::URLRequest request = build(PlainRequest());
  EXPECT_EQ(request.url.absoluteString(), "http://h/api/items");
  EXPECT_EQ(request.httpMethod, "DELETE");
  EXPECT_EQ(request.cachePolicy, platform::URLRequestCachePolicy::reloadIgnoringLocalCacheData);
  EXPECT_EQ(request.timeoutInterval, 60);
  EXPECT_FALSE(request.httpBody);
  std::vector<std::string> fields;
  for (const auto& [field, value] : request.allHTTPHeaderFields) fields.push_back(field);
  EXPECT_EQ(fields, std::vector<std::string>{"User-Agent"});
  EXPECT_EQ(request.value("User-Agent"), zodarid::defaultUserAgent());

  // The RequestProvider factories default to a 15 s time-out rather than the 60 s of a plain
  // Request, and the built request keeps that value.
  const RequestProvider provider = RequestProvider::get(url("http://h"), "x");
  EXPECT_EQ(provider.method(), HTTPMethod::get);
  EXPECT_EQ(provider.timeoutInterval(), 15);
  EXPECT_EQ(RequestProvider::post(url("http://h"), "x").method().rawValue, "POST");
  EXPECT_EQ(build(provider).timeoutInterval, 15);
}

TEST(Request, URLFromBaseURLPathAndQuery) {
  struct Case {
    const char* base;
    const char* path;
    std::optional<Dictionary> query;
    const char* url;
  };
  // The path is joined with a single slash even when the base ends in '/'. A '?' or space in the
  // path is escaped, so it stays part of the path. A missing or empty query adds nothing. A query
  // whose pairs are all empty still adds '?', or '&' after an existing query. An existing query is
  // kept verbatim (%41 is not decoded), and a fragment stays after the new pairs.
  const Case cases[] = {
      {"http://h/api", "", std::nullopt, "http://h/api"},
      {"http://h/api", "v1/users", std::nullopt, "http://h/api/v1/users"},
      {"http://h/api/", "users", std::nullopt, "http://h/api/users"},
      {"http://h/api", "a?b c", std::nullopt, "http://h/api/a%3Fb%20c"},
      {"http://h/api", "", Dictionary{}, "http://h/api"},
      {"http://h/api", "", Dictionary{{"n", 1}}, "http://h/api?n=1"},
      {"http://h/api?v=%41", "", Dictionary{{"n", 1}}, "http://h/api?v=%41&n=1"},
      {"http://h/api", "", Dictionary{{"e", platform::Array{}}}, "http://h/api?"},
      {"http://h/api?v=1", "", Dictionary{{"e", platform::Array{}}}, "http://h/api?v=1&"},
      {"http://h/api?v=1#top", "x", Dictionary{{"n", "a b"}}, "http://h/api/x?v=1&n=a%20b#top"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.path);
    RequestProvider provider = RequestProvider::get(url(c.base), c.path);
    provider.setQueryParameters(c.query);
    EXPECT_EQ(build(provider).url.absoluteString(), c.url);
  }
}

// One provider is reused, and each setter changes only what the next build sees.
TEST(Request, BodiesAndTheirContentTypes) {
  RequestProvider provider = RequestProvider::post(url("http://h"), "form");
  provider.setBodyParameters(Dictionary{{"b", "x y"}, {"a", true}});

  // With BodyEncoding::none the parameters are dropped and no Content-Type is set.
  provider.setBodyEncoding(BodyEncoding::none);
  platform::URLRequest request = build(provider);
  EXPECT_FALSE(request.httpBody);
  EXPECT_FALSE(request.value("Content-Type"));

  provider.setBodyEncoding(BodyEncoding::formURL);
  request = build(provider);
  // The form body uses the same sorted encoder as queries, so "a" comes before "b".
  EXPECT_EQ(text(request.httpBody), "a=true&b=x%20y");
  EXPECT_EQ(request.value("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");

  provider.setBodyParameters(Dictionary{});
  request = build(provider);
  // An empty dictionary still gives a present, empty body and still sets the form Content-Type.
  EXPECT_EQ(text(request.httpBody), "");
  EXPECT_EQ(request.value("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");

  provider.setBodyEncoding(BodyEncoding::json);
  provider.setBodyParameters(Dictionary{{"u", "a/b"}, {"n", 1}});
  request = build(provider);
  // The JSON body keeps insertion order (u before n) and writes '/' as "\/".
  EXPECT_EQ(text(request.httpBody), R"({"u":"a\/b","n":1})");
  EXPECT_EQ(request.value("Content-Type"), "application/json");
  EXPECT_EQ(request.httpMethod, "POST");
}

TEST(Request, InvalidJSONBodiesFailWithJsonEncodeFailed) {
  // Dates, NaN and infinity have no JSON form. A date is accepted in a query through its
  // description, but not here.
  for (Value bad : {Value(platform::Date{0}), Value(std::numeric_limits<double>::quiet_NaN()),
                    Value(std::numeric_limits<double>::infinity())}) {
    RequestProvider provider = RequestProvider::post(url("http://h"), "");
    provider.setBodyEncoding(BodyEncoding::json);
    provider.setBodyParameters(Dictionary{{"v", bad}});
    auto built = AdaptedRequest(provider).makeURLRequest();
    ASSERT_FALSE(built);
    const NetworkingError* error = built.error().as<NetworkingError>();
    ASSERT_TRUE(error);
    ASSERT_TRUE(error->requestReason());
    // The error nests: a NetworkingError whose request reason is jsonEncodeFailed, wrapping a
    // JSONUtils::ParseError of kind invalidObject.
    EXPECT_EQ(error->requestReason()->kind(),
              NetworkingError::RequestErrorReason::Case::jsonEncodeFailed);
    const auto* parse = error->requestReason()->error()->as<zodarid::JSONUtils::ParseError>();
    ASSERT_TRUE(parse);
    EXPECT_EQ(parse->kind(), zodarid::JSONUtils::ParseError::Case::invalidObject);
  }
}

TEST(Request, HeadersReplaceTheKitsFieldsAndOwnAdaptersRunLast) {
  RequestProvider provider = RequestProvider::post(url("http://h"), "");
  provider.setBodyEncoding(BodyEncoding::json);
  provider.setBodyParameters(Dictionary{{"a", 1}});
  // The header names are lowercase, yet they replace the built-in User-Agent and Content-Type, so
  // header names match without regard to case.
  provider.setHeaders(zodarid::HTTPHeaderFields{
      {"user-agent", "Mine/1"}, {"content-type", "text/plain"}, {"X-Extra", "1"}});
  std::vector<std::string> seen;
  provider.setAdapters({
      std::make_shared<zodarid::CustomRequestAdapter>([&](platform::URLRequest& request) {
        seen.push_back(request.httpMethod + " " + request.value("User-Agent").value_or("-"));
        // The adapter overwrites the header's "1", which shows adapters run after the configured
        // headers are applied.
        request.setValue("2", "X-Extra");
        return std::optional<AnyError>();
      }),
  });
  const platform::URLRequest request = build(provider);
  EXPECT_EQ(request.value("User-Agent"), "Mine/1");
  EXPECT_EQ(request.value("Content-Type"), "text/plain");
  EXPECT_EQ(request.value("X-Extra"), "2");
  EXPECT_EQ(seen, std::vector<std::string>{"POST Mine/1"});
}

// The first adapter's error ends the build. Later adapters do not run, and the error keeps its own
// type inside AnyError rather than being wrapped in a NetworkingError.
TEST(Request, AFailingAdapterStopsTheBuildWithItsOwnError) {
  struct AppError {
    std::string description() const { return "refused"; }
  };
  RequestProvider provider = RequestProvider::get(url("http://h"), "");
  bool laterRan = false;
  provider.setAdapters({
      std::make_shared<zodarid::CustomRequestAdapter>(
          [](platform::URLRequest&) { return std::optional<AnyError>(AppError()); }),
      std::make_shared<zodarid::CustomRequestAdapter>([&](platform::URLRequest&) {
        laterRan = true;
        return std::optional<AnyError>();
      }),
  });
  auto built = AdaptedRequest(provider).makeURLRequest();
  ASSERT_FALSE(built);
  EXPECT_TRUE(built.error().is<AppError>());
  EXPECT_FALSE(laterRan);
}

TEST(UserAgent, BuiltFromBundleAndDevice) {
  struct Case {
    Dictionary info;
    const char* model;
    const char* version;
    const char* userAgent;
  };
  // The agent is identifier/version, a fixed token, then the model and the system version with
  // dots turned into underscores. A missing version leaves nothing after the slash. Non-string
  // values count as missing, so both parts are empty.
  const Case cases[] = {
      {{{"CFBundleIdentifier", "com.example.app"}, {"CFBundleShortVersionString", "2.3"}},
       "iPhone",
       "17.4.1",
       "com.example.app/2.3 OrvantaNetwork (iPhone; CPU iPhone OS 17_4_1 like Mac OS X)"},
      {{{"CFBundleIdentifier", "com.example.app"}},
       "iPad",
       "17.4",
       "com.example.app/ OrvantaNetwork (iPad; CPU iPhone OS 17_4 like Mac OS X)"},
      {{{"CFBundleIdentifier", 7}, {"CFBundleShortVersionString", true}},
       "iPhone",
       "18",
       "/ OrvantaNetwork (iPhone; CPU iPhone OS 18 like Mac OS X)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.userAgent);
    EXPECT_EQ(zodarid::makeUserAgent(c.info, c.model, c.version), c.userAgent);
  }
  auto& device = platform::UIDevice::current();
  // defaultUserAgent must equal makeUserAgent fed with the main bundle's info and the current
  // device.
  EXPECT_EQ(zodarid::defaultUserAgent(),
            zodarid::makeUserAgent(platform::Bundle::main().infoDictionary(), device.model(),
                                   device.systemVersion()));
}

}  // namespace
