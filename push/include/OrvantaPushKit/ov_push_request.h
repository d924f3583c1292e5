// Signed JSON POSTs to the push backend, and the credentials that sign them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"

namespace pushkit {

// The kit's process-wide credentials, stored by initialize. Each starts empty. The secret only
// enters signatures: it is never sent, shown or logged. Safe from any thread.
struct PushCredentials {
  // Stores the three values, each without leading and trailing blanks and tabs (other
  // horizontal spaces included; line breaks stay).
  static void set(std::string_view productionId, std::string_view keyId, std::string_view secret);
  static std::string productionId();
  static std::string keyId();
  static std::string secret();

  // `text` without leading and trailing horizontal whitespace (blank, tab and the Unicode
  // space separators); line feeds and other line breaks are kept.
  static std::string trimmingWhitespace(std::string_view text);
};

// MD5 of the text's bytes as 32 lower-case hexadecimal digits.
std::string md5(std::string_view text);

// Builds, signs and sends one POST to the push backend. Stateless; every call is independent
// and may be made from any thread. Replies are handled on the main queue.
class OVPushRequest {
 public:
  OVPushRequest() = delete;

  // The reply: the JSON object (when the body was one), status.code (-1 when there is none) and
  // the transport error (dropped when status.code was found).
  using Completion = std::function<void(std::optional<platform::Dictionary> json, std::int64_t code,
                                        std::optional<platform::Error> error)>;

  // Sends `params` to the backend base URL + `path` (no leading "/"). `completion` runs once, on
  // the main queue. When base URL + path does not parse, nothing is sent or logged and
  // `completion` never runs. A reply body over 1 MB ends the request as a transport error.
  static void post(const std::string& path, const platform::Dictionary& params,
                   Completion completion);

  // The body: {"key": value, ...} in the dictionary's order, texts quoted and JSON-escaped,
  // other values in their plain form, entries joined by ", "; "{}" when empty.
  static std::string requestBody(const platform::Dictionary& params);

  // "production-id", "velmar-api-key", "velmar-sign" (MD5 of body + secret + time stamp) and
  // "velmar-req-ts" (whole seconds since 1970, now).
  static platform::Dictionary signedHeaders(const std::string& body);
};

}  // namespace pushkit
