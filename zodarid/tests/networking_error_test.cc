/*
 * Tests NetworkingError: each case's numeric code, description text and userInfo key, and that
 * nsError() exposes them as a platform error in the error domain with the same code and text. It
 * also checks that carried errors stay reachable inside userInfo with their own type and code.
 * Finally, NetworkingError::from keeps a networking error as it is and wraps any other type as
 * underlyingError.
 */
#include "OrvantaZodaRid/networking_error.h"

#include <gtest/gtest.h>

#include <string>

#include "OrvantaZodaRid/json.h"

namespace {

using platform::Value;
using zodarid::AnyError;
using zodarid::NetworkingError;
using Request = zodarid::NetworkingError::RequestErrorReason;
using Response = zodarid::NetworkingError::ResponseErrorReason;

// A host app's own error type.
struct AppError {
  // The wrapped-error texts quote this description, for example "Parsing response data failed: app
  // failed.".
  std::string description() const { return "app failed"; }
};

TEST(NetworkingError, CodesTextsAndUserInfo) {
  const platform::Error cancelled = platform::Error::urlError(platform::NSURLErrorCancelled);
  // The URL error's own description is computed rather than written out, so the expected texts do
  // not depend on the platform's wording.
  const std::string cancelledText = cancelled.description();
  const std::string invalidText = "invalid json object";
  struct Case {
    const char* name;
    NetworkingError error;
    std::int64_t code;
    std::string text;
    const char* userInfoKey;  // the one key, or nullptr for none
  };
  // Request reasons use codes in the 1000s, response reasons the 2000s, and underlyingError uses
  // -1. The -1 status case shows the status code is printed as given, without range checks.
  const Case cases[] = {
      {"missingURL", NetworkingError::requestError(Request::missingURL()), 1001,
       "URL request to encode was missing a URL", nullptr},
      {"jsonEncodeFailed",
       NetworkingError::requestError(
           Request::jsonEncodeFailed(zodarid::JSONUtils::ParseError::invalidObject())),
       1002, "JSON could not be encoded because of error: " + invalidText, "underlyingError"},
      {"urlSessionError", NetworkingError::responseError(Response::urlSessionError(cancelled)),
       2001, "URLSessionTask failed with error: " + cancelledText + ".", "underlyingError"},
      {"nonHTTPURLResponse", NetworkingError::responseError(Response::nonHTTPURLResponse()), 2002,
       "The response is not a valid `HTTPURLResponse`.", nullptr},
      {"responseParserFailed",
       NetworkingError::responseError(Response::responseParserFailed(AppError())), 2003,
       "Parsing response data failed: app failed.", "underlyingError"},
      {"invalidHTTPStatus 404", NetworkingError::responseError(Response::invalidHTTPStatus(404)),
       2004, "HTTP status code (404) is not valid in response.", "statusCode"},
      {"invalidHTTPStatus -1", NetworkingError::responseError(Response::invalidHTTPStatus(-1)),
       2004, "HTTP status code (-1) is not valid in response.", "statusCode"},
      {"underlyingError", NetworkingError::underlyingError(AppError()), -1,
       "An underlying error: app failed.", "underlyingError"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.error.errorCode(), c.code);
    EXPECT_EQ(c.error.errorDescription(), c.text);
    const platform::Dictionary userInfo = c.error.errorUserInfo();
    if (c.userInfoKey) {
      // Exactly one key when one is expected, so nothing else is added to userInfo.
      ASSERT_EQ(userInfo.size(), 1u);
      EXPECT_TRUE(userInfo.contains(c.userInfoKey));
    } else {
      EXPECT_TRUE(userInfo.empty());
    }
    // As a platform error object: the kit's domain and code, the text as localized description.
    const platform::Error object = c.error.nsError();
    EXPECT_EQ(object.domain, NetworkingError::errorDomain());
    EXPECT_EQ(object.code, c.code);
    EXPECT_EQ(object.localizedDescription(), c.text);
  }
  EXPECT_FALSE(NetworkingError::errorDomain().empty());
}

TEST(NetworkingError, CarriedErrorsStayReachableAsThemselves) {
  const platform::Error cancelled = platform::Error::urlError(platform::NSURLErrorCancelled);
  const NetworkingError error =
      NetworkingError::responseError(Response::urlSessionError(cancelled));
  const platform::Error object = error.nsError();
  // The wrapper reports its own domain and code, not the URL error's; the URL error is reachable
  // only through userInfo.
  EXPECT_NE(object.domain, platform::NSURLErrorDomain);
  EXPECT_EQ(object.code, 2001);
  const platform::Error* inner = platform::errorFromValue(*object.userInfo.find("underlyingError"));
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->code, platform::NSURLErrorCancelled);

  // The status code is stored as an integer.
  const platform::Dictionary status =
      NetworkingError::responseError(Response::invalidHTTPStatus(404)).errorUserInfo();
  // Compared with Value(404), an integer, not the string "404".
  EXPECT_EQ(*status.find("statusCode"), Value(404));

  // A networking error inside underlyingError stays a networking error there.
  const NetworkingError outer = NetworkingError::underlyingError(error);
  EXPECT_EQ(outer.errorCode(), -1);
  // Reads the nested error back from userInfo and checks that it keeps its type and code 2001
  // rather than being flattened.
  auto carried = AnyError::fromValue(*outer.errorUserInfo().find("underlyingError"));
  ASSERT_TRUE(carried);
  ASSERT_TRUE(carried->is<NetworkingError>());
  EXPECT_EQ(carried->as<NetworkingError>()->errorCode(), 2001);
}

TEST(NetworkingError, HandingOnKeepsNetworkingErrorsAndWrapsOthers) {
  const NetworkingError missing = NetworkingError::requestError(Request::missingURL());
  const NetworkingError same = NetworkingError::from(missing);
  EXPECT_EQ(same.kind(), NetworkingError::Case::requestError);
  EXPECT_EQ(same.errorCode(), 1001);
  // AppError is not a networking error, so from() wraps it, and underlying() still holds the
  // AppError itself.
  const NetworkingError wrapped = NetworkingError::from(AppError());
  EXPECT_EQ(wrapped.kind(), NetworkingError::Case::underlyingError);
  EXPECT_TRUE(wrapped.underlying()->is<AppError>());
}

}  // namespace
