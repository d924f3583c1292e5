/*
 * Builds the texts an Error prints and wraps Errors as Values. localizedDescription uses the user
 * info's description text when it is a string, else a generic sentence; description adds domain,
 * code and each user-info entry, printed by printValue. urlError takes its description from a
 * table of URL codes and adds the failing URL only when it is non-empty. errorValue and
 * errorFromValue are a pair, linked by the Object type name "Error".
 */
#include "platform/foundation/error.h"

#include <memory>

namespace platform {

namespace {

// Codes not listed, NSURLErrorUnknown among them, give "unknown error".
const char* urlErrorText(std::int64_t code) {
  // clang-format off
  switch (code) {
    case NSURLErrorCancelled: return "cancelled";
    case NSURLErrorBadURL: return "bad URL";
    case NSURLErrorTimedOut: return "The request timed out.";
    case NSURLErrorUnsupportedURL: return "unsupported URL";
    case NSURLErrorCannotFindHost:
      return "A server with the specified hostname could not be found.";
    case NSURLErrorCannotConnectToHost: return "Could not connect to the server.";
    case NSURLErrorNetworkConnectionLost: return "The network connection was lost.";
    case NSURLErrorHTTPTooManyRedirects: return "too many HTTP redirects";
    case NSURLErrorBadServerResponse: return "The server returned a bad response.";
    case NSURLErrorZeroByteResource: return "zero byte resource";
    case NSURLErrorCannotDecodeContentData: return "cannot decode raw data";
    case NSURLErrorDataLengthExceedsMaximum: return "resource exceeds maximum size";
    case NSURLErrorSecureConnectionFailed:
      return "An SSL error has occurred and a secure connection to the server cannot be made.";
    case NSURLErrorCannotCreateFile: return "cannot create file";
    case NSURLErrorCannotWriteToFile: return "cannot write file";
    default: return "unknown error";
  }
  // clang-format on
}

// The order of checks picks the form: text as itself, an object by its description, an integer in
// decimal, a bool as "1" or "0", other numbers through std::to_string (six decimals, so 2.5 prints
// "2.500000"); anything else "<value>".
std::string printValue(const Value& value) {
  if (const auto* text = value.asString()) return *text;
  if (const auto* object = value.asObject()) return object->description;
  if (auto i = value.asInt64()) return std::to_string(*i);
  if (const auto* b = value.asBool()) return *b ? "1" : "0";
  if (auto d = value.asNumber()) return std::to_string(*d);
  return "<value>";
}

}  // namespace

std::string Error::localizedDescription() const {
  // A value under the key that is not text is ignored, and the generic sentence is used.
  if (const Value* text = userInfo.find(NSLocalizedDescriptionKey); text && text->asString()) {
    return *text->asString();
  }
  // For example, domain NSCocoaErrorDomain and code 3840 with no description give "The operation
  // couldn’t be completed. (NSCocoaErrorDomain error 3840.)".
  return "The operation couldn\u2019t be completed. (" + domain + " error " + std::to_string(code) +
         ".)";
}

std::string Error::description() const {
  std::string out = "Error Domain=" + domain + " Code=" + std::to_string(code) + " \"" +
                    localizedDescription() + "\"";
  // With empty user info the "UserInfo={...}" part is left out; otherwise entries appear in the
  // dictionary's iteration order.
  if (!userInfo.empty()) {
    out += " UserInfo={";
    bool first = true;
    for (const auto& [key, value] : userInfo) {
      if (!first) out += ", ";
      first = false;
      out += key + "=" + printValue(value);
    }
    out += "}";
  }
  return out;
}

Error Error::urlError(std::int64_t code, const std::string& failingURL) {
  Error error{NSURLErrorDomain, code, {}};
  // urlError(NSURLErrorTimedOut) carries "The request timed out." as its description.
  error.userInfo.set(NSLocalizedDescriptionKey, urlErrorText(code));
  if (!failingURL.empty()) error.userInfo.set(NSURLErrorFailingURLStringErrorKey, failingURL);
  return error;
}

Value errorValue(const Error& error) {
  // The Error is copied into a shared const object the Value holds; its description is taken now,
  // so the printed text is the one at wrapping time.
  return Value(Object{std::make_shared<const Error>(error), "Error", error.description()});
}

const Error* errorFromValue(const Value& value) {
  const Object* object = value.asObject();
  // Objects of any other type name give nullptr, so the cast below only ever sees what errorValue
  // stored.
  if (!object || object->typeName != "Error") return nullptr;
  return static_cast<const Error*>(object->pointer.get());
}

}  // namespace platform
