/*
 * Gives NetworkingError its code, user info, description and platform error. Each query asks the
 * request reason first, then the response reason, and otherwise treats the error as wrapping an
 * underlying error. Request reasons give codes 1001 and 1002, response reasons 2001 to 2004, and a
 * wrapped error -1. nsError() combines the three under the domain taken from the settings.
 */
#include "OrvantaZodaRid/networking_error.h"

#include <string>

#include "zodarid_settings.h"

namespace zodarid {

namespace {

// The keys of the user-info dictionaries, by their raw values.
enum class UserInfoKey { underlyingError, statusCode };

const char* rawValue(UserInfoKey key) {
  switch (key) {
    case UserInfoKey::underlyingError:
      return "underlyingError";
    case UserInfoKey::statusCode:
      return "statusCode";
  }
  return "";
}

platform::Dictionary carrying(const AnyError& error) {
  platform::Dictionary userInfo;
  // The underlying error's value goes under the "underlyingError" key; the dictionary holds
  // nothing else.
  userInfo.set(rawValue(UserInfoKey::underlyingError), error.value());
  return userInfo;
}

}  // namespace

// ---- request reasons ----

std::int64_t NetworkingError::RequestErrorReason::errorCode() const {
  // missingURL gives 1001; every other request case, the JSON-encoding one, gives 1002.
  return case_ == Case::missingURL ? 1001 : 1002;
}

platform::Dictionary NetworkingError::RequestErrorReason::errorUserInfo() const {
  return error_ ? carrying(*error_) : platform::Dictionary();
}

std::string NetworkingError::RequestErrorReason::errorDescription() const {
  if (case_ == Case::missingURL) return "URL request to encode was missing a URL";
  // This case reads error_, so any request reason other than missingURL relies on carrying an
  // error.
  return "JSON could not be encoded because of error: " + error_->description();
}

// ---- response reasons ----

std::int64_t NetworkingError::ResponseErrorReason::errorCode() const {
  switch (case_) {
    case Case::urlSessionError:
      return 2001;
    case Case::nonHTTPURLResponse:
      return 2002;
    case Case::responseParserFailed:
      return 2003;
    case Case::invalidHTTPStatus:
      return 2004;
  }
  // This line is reached only for a value outside the four cases.
  return 2001;
}

platform::Dictionary NetworkingError::ResponseErrorReason::errorUserInfo() const {
  // A carried error takes precedence over the status code. For example, invalidHTTPStatus with
  // status 404 and no error gives {"statusCode": 404}.
  if (error_) return carrying(*error_);
  platform::Dictionary userInfo;
  if (case_ == Case::invalidHTTPStatus) {
    userInfo.set(rawValue(UserInfoKey::statusCode), static_cast<long long>(statusCode_));
  }
  return userInfo;
}

std::string NetworkingError::ResponseErrorReason::errorDescription() const {
  switch (case_) {
    case Case::urlSessionError:
      return "URLSessionTask failed with error: " + error_->description() + ".";
    case Case::nonHTTPURLResponse:
      return "The response is not a valid `HTTPURLResponse`.";
    case Case::responseParserFailed:
      return "Parsing response data failed: " + error_->description() + ".";
    case Case::invalidHTTPStatus:
      // For example, status 404 gives "HTTP status code (404) is not valid in response."
      return "HTTP status code (" + std::to_string(statusCode_) + ") is not valid in response.";
  }
  return {};
}

// ---- the error ----

NetworkingError NetworkingError::from(const AnyError& error) {
  // An error that is already a NetworkingError is returned as it is, so it is never wrapped inside
  // another.
  if (const auto* networking = error.as<NetworkingError>()) return *networking;
  return underlyingError(error);
}

std::int64_t NetworkingError::errorCode() const {
  if (const auto* reason = requestReason()) return reason->errorCode();
  if (const auto* reason = responseReason()) return reason->errorCode();
  return -1;
}

platform::Dictionary NetworkingError::errorUserInfo() const {
  if (const auto* reason = requestReason()) return reason->errorUserInfo();
  if (const auto* reason = responseReason()) return reason->errorUserInfo();
  // When neither reason is set, this relies on underlying() being present.
  return carrying(*underlying());
}

std::string NetworkingError::errorDescription() const {
  if (const auto* reason = requestReason()) return reason->errorDescription();
  if (const auto* reason = responseReason()) return reason->errorDescription();
  return "An underlying error: " + underlying()->description() + ".";
}

const std::string& NetworkingError::errorDomain() {
  // The domain is copied from the settings once, on the first call; every later call returns the
  // same string.
  static const std::string domain = settings::kNetworkingErrorDomain;
  return domain;
}

platform::Error NetworkingError::nsError() const {
  platform::Error error{errorDomain(), errorCode(), errorUserInfo()};
  // The description is set after the user info is built, so it replaces any value already stored
  // under that key.
  error.userInfo.set(platform::NSLocalizedDescriptionKey, errorDescription());
  return error;
}

}  // namespace zodarid
