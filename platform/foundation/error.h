// The platform's error object: a domain, a code and a user-info dictionary.
#pragma once

#include <cstdint>
#include <string>

#include "platform/foundation/value.h"

namespace platform {

inline constexpr const char* NSURLErrorDomain = "NSURLErrorDomain";
inline constexpr const char* NSLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* NSUnderlyingErrorKey = "NSUnderlyingError";
inline constexpr const char* NSURLErrorFailingURLStringErrorKey = "NSErrorFailingURLStringKey";
inline constexpr const char* NSCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr const char* NSDebugDescriptionErrorKey = "NSDebugDescription";

// Cocoa error codes the platform's readers and writers report.
enum CocoaErrorCode : std::int64_t {
  NSPropertyListReadCorruptError = 3840,   // JSON text that cannot be read
  NSPropertyListWriteInvalidError = 3852,  // a value that cannot be written as JSON
  NSCoderValueNotFoundError = 4865,        // decoding: a key or value is missing
  NSCoderReadCorruptError = 4864,          // decoding: a value has the wrong type or form
};

// URL-loading error codes of NSURLErrorDomain.
enum URLErrorCode : std::int64_t {
  NSURLErrorUnknown = -1,
  NSURLErrorCancelled = -999,
  NSURLErrorBadURL = -1000,
  NSURLErrorTimedOut = -1001,
  NSURLErrorUnsupportedURL = -1002,
  NSURLErrorCannotFindHost = -1003,
  NSURLErrorCannotConnectToHost = -1004,
  NSURLErrorNetworkConnectionLost = -1005,
  NSURLErrorHTTPTooManyRedirects = -1007,
  NSURLErrorBadServerResponse = -1011,
  NSURLErrorZeroByteResource = -1014,
  NSURLErrorCannotDecodeContentData = -1016,
  NSURLErrorDataLengthExceedsMaximum = -1103,
  NSURLErrorSecureConnectionFailed = -1200,
  NSURLErrorCannotCreateFile = -3000,
  NSURLErrorCannotWriteToFile = -3003,
};

// An error value. Immutable once made; safe to share between threads.
struct Error {
  std::string domain;
  std::int64_t code = 0;
  Dictionary userInfo;

  // The user info's "NSLocalizedDescription" text, else the generic failure text
  // "The operation couldn’t be completed. (<domain> error <code>.)".
  std::string localizedDescription() const;
  // How the platform prints the error:
  // Error Domain=<domain> Code=<code> "<localized description>" UserInfo={key=value, ...}
  std::string description() const;

  // A URL-loading error with its standard description (and the failing URL when given).
  static Error urlError(std::int64_t code, const std::string& failingURL = "");
};

// An Error wrapped as an opaque Value (for user-info dictionaries and "any" values).
Value errorValue(const Error& error);
// The Error inside a Value made by errorValue(), or nullptr.
const Error* errorFromValue(const Value& value);

}  // namespace platform
