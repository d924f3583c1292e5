/*
 * Sends signed JSON POST requests to the kit backend and holds the credentials used to sign them.
 * PushCredentials keeps the production id, key id and secret, trimmed of Unicode horizontal space,
 * in a global under a mutex that is allocated once and never freed. post builds a flat JSON body
 * and adds headers whose signature is the MD5 of the body, the secret and a seconds timestamp. It
 * sends with a 60-second timeout and a one-megabyte reply limit, then runs handleReply on the main
 * queue. handleReply gives the completion the parsed object, the backend status code or -1, and
 * the transport error.
 */
#include "OrvantaPushKit/ov_push_request.h"

#include <cmath>
#include <mutex>

#include "OrvantaPushKit/ov_push_logger.h"
#include "platform/crypto/md5.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/foundation/description.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/json.h"
#include "platform/foundation/text.h"
#include "platform/urlsession/url_session.h"
#include "push_endpoints.h"

namespace pushkit {

namespace {

struct Credentials {
  std::mutex mutex;
  std::string productionId, keyId, secret;
};

constexpr std::int64_t kMaximumReplyBytes = 1024 * 1024;

Credentials& credentials() {
  static auto* instance = new Credentials;
  return *instance;
}

// The UTF-8 length of a horizontal space at `at`, or 0: blank, tab, and the Unicode space
// separators (no-break space, ogham mark, U+2000..U+200A, U+202F, U+205F, U+3000).
std::size_t spaceLength(std::string_view text, std::size_t at) {
  // Reads past the end as 0, so a truncated multi-byte sequence never matches.
  auto byte = [&](std::size_t i) {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
  };
  unsigned char c = byte(at);
  if (c == ' ' || c == '\t') return 1;
  if (c == 0xC2 && byte(at + 1) == 0xA0) return 2;
  if (c == 0xE1 && byte(at + 1) == 0x9A && byte(at + 2) == 0x80) return 3;
  // E2 80 followed by 80 to 8A encodes U+2000 to U+200A, and E2 80 AF encodes U+202F; the lower
  // bound keeps smaller third bytes out.
  if (c == 0xE2 && byte(at + 1) == 0x80 && (byte(at + 2) <= 0x8A || byte(at + 2) == 0xAF) &&
      byte(at + 2) >= 0x80) {
    return 3;
  }
  if (c == 0xE2 && byte(at + 1) == 0x81 && byte(at + 2) == 0x9F) return 3;
  if (c == 0xE3 && byte(at + 1) == 0x80 && byte(at + 2) == 0x80) return 3;
  return 0;
}

// Where the trailing run of spaces starts.
std::size_t trailingSpaceStart(std::string_view text) {
  std::size_t end = text.size();
  bool moved = true;
  // Works backwards: each pass removes one space of 1, 2 or 3 bytes that ends exactly at end, and
  // the loop stops after a pass that removes nothing. For "ab\t" followed by C2 A0 (5 bytes), the
  // first pass removes 2 bytes, the second removes the tab, and the result is 2.
  while (moved && end > 0) {
    moved = false;
    for (std::size_t length : {1, 2, 3}) {
      if (end >= length && spaceLength(text, end - length) == length) {
        end -= length;
        moved = true;
        break;
      }
    }
  }
  return end;
}

void handleReply(const std::optional<platform::Data>& data,
                 const std::optional<platform::Error>& error,
                 const OVPushRequest::Completion& completion) {
  if (error) OVPushLogger::addLog([&] { return "error: " + error->description(); });
  // With no body at all, the completion gets a -1 status and whatever error the transport
  // reported.
  if (!data) {
    completion(std::nullopt, -1, error);
    return;
  }
  const std::string text(data->begin(), data->end());
  // Bytes that are not UTF-8 show as an empty text, as the platform's decoder gives nothing.
  OVPushLogger::addLog(
      [&] { return "json: " + (platform::isValidUTF8(text) ? text : std::string()); });
  auto parsed = platform::JSONSerialization::jsonObject(text);
  platform::Dictionary* object = parsed ? parsed->asDictionary() : nullptr;
  // A reply that is not a JSON object, such as an array, is treated like a missing body.
  if (!object) {
    completion(std::nullopt, -1, error);
    return;
  }
  // For {"status":{"code":200}} the completion gets the object and 200; an object without a status
  // code, or with a code that has no integer reading, gets -1 and the transport error.
  const platform::Value* status = object->find("status");
  const platform::Value* code =
      status && status->asDictionary() ? status->asDictionary()->find("code") : nullptr;
  if (code && code->asInt64()) {
    // When a code is present, the transport error is dropped.
    completion(std::move(*object), *code->asInt64(), std::nullopt);
    return;
  }
  completion(std::move(*object), -1, error);
}

}  // namespace

std::string PushCredentials::trimmingWhitespace(std::string_view text) {
  std::size_t start = 0;
  while (std::size_t length = spaceLength(text, start)) start += length;
  if (start >= text.size()) return "";
  return std::string(text.substr(start, trailingSpaceStart(text) - start));
}

void PushCredentials::set(std::string_view productionId, std::string_view keyId,
                          std::string_view secret) {
  auto& c = credentials();
  std::lock_guard lock(c.mutex);
  c.productionId = trimmingWhitespace(productionId);
  c.keyId = trimmingWhitespace(keyId);
  c.secret = trimmingWhitespace(secret);
}

std::string PushCredentials::productionId() {
  std::lock_guard lock(credentials().mutex);
  return credentials().productionId;
}

std::string PushCredentials::keyId() {
  std::lock_guard lock(credentials().mutex);
  return credentials().keyId;
}

std::string PushCredentials::secret() {
  std::lock_guard lock(credentials().mutex);
  return credentials().secret;
}

std::string md5(std::string_view text) {
  return platform::Insecure::MD5::hexString(platform::Insecure::MD5::hash(text));
}

std::string OVPushRequest::requestBody(const platform::Dictionary& params) {
  std::string body = "{";
  bool first = true;
  for (const auto& [key, value] : params) {
    // Keys are inserted as they are; string values are quoted and escaped without escaping '/',
    // and other values are written by their description. The signature covers these exact bytes in
    // iteration order.
    if (!first) body += ", ";
    first = false;
    body += '"' + key + "\": ";
    if (const std::string* text = value.asString()) {
      platform::JSONSerialization::appendQuoted(body, *text, /*escapeSlash=*/false);
    } else {
      body += platform::description(value);
    }
  }
  body += '}';
  return body;
}

platform::Dictionary OVPushRequest::signedHeaders(const std::string& body) {
  // Seconds are cut toward zero, and the same string goes into both the signature and the
  // timestamp header. For example, body {} with secret s at time 100.9 signs md5 of "{}s100".
  const auto ts = static_cast<std::int64_t>(std::trunc(platform::Clock::now()));
  const std::string timestamp = std::to_string(ts);
  return {{"production-id", PushCredentials::productionId()},
          {"velmar-api-key", PushCredentials::keyId()},
          {"velmar-sign", md5(body + PushCredentials::secret() + timestamp)},
          {"velmar-req-ts", timestamp}};
}

void OVPushRequest::post(const std::string& path, const platform::Dictionary& params,
                         Completion completion) {
  auto url = platform::URL::string(settings::backendBaseURL() + path);
  // An unparsable URL drops the request without calling the completion.
  if (!url) return;
  const std::string body = requestBody(params);
  const platform::Dictionary headers = signedHeaders(body);

  platform::URLRequest request(*url, platform::URLRequestCachePolicy::useProtocolCachePolicy, 60);
  request.httpMethod = "POST";
  // Every header built by signedHeaders holds a string, so the dereference holds.
  for (const auto& [name, value] : headers) request.setValue(*value.asString(), name);
  request.httpBody = platform::Data(body.begin(), body.end());
  request.setValue("application/json", "content-type");
  // The backend answers with a small JSON object; a reply past this is a peer sending without
  // end and fails as a transport error instead of filling memory.
  request.bodyLengthLimit = kMaximumReplyBytes;

  OVPushLogger::addLog([&] {
    return "调用" + url->absoluteString() + "\nbody: " + body +
           "\nheader:" + platform::description(headers);
  });

  auto task = platform::URLSession::shared().dataTask(
      std::move(request), [completion = std::move(completion)](
                              std::optional<platform::Data> data, platform::URLResponsePtr,
                              std::optional<platform::Error> error) {
        // The completion runs on the main queue whatever thread the session calls back on.
        platform::DispatchQueue::main().async(
            [data = std::move(data), error = std::move(error), completion] {
              handleReply(data, error, completion);
            });
      });
  // The task does nothing until it is resumed.
  task->resume();
}

}  // namespace pushkit
