// The error type of the kit's HTTP layer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "OrvantaZodaRid/any_error.h"
#include "platform/foundation/error.h"
#include "platform/foundation/value.h"

namespace zodarid {

// A failure of building a request (requestError), of the transfer or its response
// (responseError), or any other failure (underlyingError), with fixed codes, texts and user
// information. Immutable value; safe to read on any thread.
class NetworkingError {
 public:
  // Why building the platform request failed.
  class RequestErrorReason {
   public:
    enum class Case { missingURL, jsonEncodeFailed };
    // The request to encode has no URL. Code 1001.
    static RequestErrorReason missingURL() { return RequestErrorReason(Case::missingURL, {}); }
    // The JSON body cannot be made. Code 1002.
    static RequestErrorReason jsonEncodeFailed(AnyError error) {
      return RequestErrorReason(Case::jsonEncodeFailed, std::move(error));
    }

    Case kind() const { return case_; }
    // The carried error, or nullptr for missingURL.
    const AnyError* error() const { return error_ ? &*error_ : nullptr; }

    std::int64_t errorCode() const;
    // {"underlyingError": the carried error}, or empty for missingURL.
    platform::Dictionary errorUserInfo() const;
    std::string errorDescription() const;

   private:
    RequestErrorReason(Case kind, std::optional<AnyError> error)
        : case_(kind), error_(std::move(error)) {}
    Case case_;
    std::optional<AnyError> error_;
  };

  // Why the transfer or its response failed.
  class ResponseErrorReason {
   public:
    enum class Case {
      urlSessionError,
      responseParserFailed,
      invalidHTTPStatus,
      nonHTTPURLResponse
    };
    // The platform transfer ended with `error`. Code 2001.
    static ResponseErrorReason urlSessionError(AnyError error) {
      return ResponseErrorReason(Case::urlSessionError, std::move(error), 0);
    }
    // The response data cannot be parsed. Code 2003.
    static ResponseErrorReason responseParserFailed(AnyError error) {
      return ResponseErrorReason(Case::responseParserFailed, std::move(error), 0);
    }
    // The status is not a success status. Code 2004.
    static ResponseErrorReason invalidHTTPStatus(std::int64_t statusCode) {
      return ResponseErrorReason(Case::invalidHTTPStatus, std::nullopt, statusCode);
    }
    // The response is not an HTTP response. Code 2002.
    static ResponseErrorReason nonHTTPURLResponse() {
      return ResponseErrorReason(Case::nonHTTPURLResponse, std::nullopt, 0);
    }

    Case kind() const { return case_; }
    // The carried error, or nullptr for invalidHTTPStatus and nonHTTPURLResponse.
    const AnyError* error() const { return error_ ? &*error_ : nullptr; }
    // The status of invalidHTTPStatus, else 0.
    std::int64_t statusCode() const { return statusCode_; }

    std::int64_t errorCode() const;
    // {"underlyingError": the carried error}, {"statusCode": the status} or empty.
    platform::Dictionary errorUserInfo() const;
    std::string errorDescription() const;

   private:
    ResponseErrorReason(Case kind, std::optional<AnyError> error, std::int64_t statusCode)
        : case_(kind), error_(std::move(error)), statusCode_(statusCode) {}
    Case case_;
    std::optional<AnyError> error_;
    std::int64_t statusCode_;
  };

  enum class Case { requestError, responseError, underlyingError };

  static NetworkingError requestError(RequestErrorReason reason) {
    return NetworkingError(std::move(reason));
  }
  static NetworkingError responseError(ResponseErrorReason reason) {
    return NetworkingError(std::move(reason));
  }
  // A failure that is not itself a networking error. Code -1.
  static NetworkingError underlyingError(AnyError error) {
    return NetworkingError(std::move(error));
  }
  // Hands on an error of any type: a NetworkingError unchanged, any other wrapped in
  // underlyingError.
  static NetworkingError from(const AnyError& error);

  Case kind() const { return static_cast<Case>(storage_.index()); }
  // The reason or carried error of the case, else nullptr.
  const RequestErrorReason* requestReason() const { return std::get_if<0>(&storage_); }
  const ResponseErrorReason* responseReason() const { return std::get_if<1>(&storage_); }
  const AnyError* underlying() const { return std::get_if<2>(&storage_); }

  // The reason's code, or -1 for underlyingError.
  std::int64_t errorCode() const;
  // The reason's user information, or {"underlyingError": the carried error}.
  platform::Dictionary errorUserInfo() const;
  // The reason's text, or "An underlying error: " + the carried error's text form + ".".
  std::string errorDescription() const;
  // The domain of the kit's networking errors (a build setting).
  static const std::string& errorDomain();

  // The text form: the errorDescription.
  std::string description() const { return errorDescription(); }
  std::string localizedDescription() const { return errorDescription(); }
  // The platform error object: errorDomain, errorCode, and errorUserInfo plus the localized
  // description (NSLocalizedDescription) errorDescription.
  platform::Error nsError() const;

 private:
  explicit NetworkingError(RequestErrorReason reason) : storage_(std::move(reason)) {}
  explicit NetworkingError(ResponseErrorReason reason) : storage_(std::move(reason)) {}
  explicit NetworkingError(AnyError error) : storage_(std::move(error)) {}

  std::variant<RequestErrorReason, ResponseErrorReason, AnyError> storage_;
};

}  // namespace zodarid
