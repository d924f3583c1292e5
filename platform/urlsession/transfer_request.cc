// How a transfer puts its request on the wire: the easy handle's options for the URL, method,
// header fields and body, and the body handed to libcurl as it asks for it.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "platform/foundation/text.h"
#include "platform/urlsession/session_worker.h"

namespace platform {

namespace {

// Whether `text` holds a character that would end a line of the request head.
bool breaksTheLine(std::string_view text) {
  for (const char c : text) {
    if (c == '\r' || c == '\n' || c == '\0') return true;
  }
  return false;
}

// `text` with CR, LF and NUL written as escapes, for an error that quotes it.
std::string printable(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\0') {
      out += "\\0";
    } else {
      out += c;
    }
  }
  return out;
}

Error refused(std::int64_t code, const URLRequest& request, const std::string& why) {
  Error error = Error::urlError(code, request.url.absoluteString());
  error.userInfo.set(NSDebugDescriptionErrorKey, why + "; nothing was sent");
  return error;
}

}  // namespace

std::optional<Error> refusalOf(const URLRequest& request, const HTTPHeaders& additional) {
  const std::string& method = request.httpMethod;
  if ((method == "GET" || method == "HEAD") && request.httpBody && !request.httpBody->empty()) {
    return refused(NSURLErrorDataLengthExceedsMaximum, request,
                   "a " + method + " request cannot carry a body");
  }
  if (breaksTheLine(method)) {
    return refused(NSURLErrorBadURL, request,
                   "the method \"" + printable(method) + "\" holds a CR, LF or NUL");
  }
  for (const HTTPHeaders* fields : {&request.allHTTPHeaderFields, &additional}) {
    for (const auto& [name, value] : *fields) {
      if (breaksTheLine(name) || breaksTheLine(value)) {
        return refused(NSURLErrorBadURL, request,
                       "the header field \"" + printable(name) +
                           "\" holds a CR, LF or NUL in its " +
                           (breaksTheLine(name) ? "name" : "value"));
      }
    }
  }
  return std::nullopt;
}

double idleIntervalOf(double requestInterval, double sessionInterval) {
  auto limit = [](double seconds) {
    return seconds > 0 ? seconds : std::numeric_limits<double>::infinity();
  };
  return std::min(limit(requestInterval), limit(sessionInterval));
}

bool isIdempotent(std::string_view method) {
  return method == "GET" || method == "HEAD" || method == "OPTIONS" || method == "TRACE" ||
         method == "PUT" || method == "DELETE";
}

bool URLSession::Worker::configure(URLSessionDataTask& task) {
  auto& t = *task.transfer_;
  const URLRequest& request = task.request_;
  const auto& config = session.configuration_;
  CURL* easy = t.easy.get();
  curl_easy_reset(easy);
  t.errorText[0] = '\0';
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.errorText);
  curl_easy_setopt(easy, CURLOPT_URL, t.currentURL.absoluteString().c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION,
                   0L);  // redirects are followed here, one transaction each
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  // The environment's proxies as the session read them (an empty proxy is none).
  curl_easy_setopt(easy, CURLOPT_PROXY, proxies.proxyFor(t.currentURL.scheme()).c_str());
  curl_easy_setopt(easy, CURLOPT_NOPROXY, proxies.noProxy.c_str());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Worker::onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &task);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Worker::onBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &task);

  // The idle time-out is the worker's own timer (libcurl's low-speed check averages over whole
  // seconds); libcurl keeps only the time left for the whole task, connecting included.
  t.idleInterval = idleIntervalOf(request.timeoutInterval, config.timeoutIntervalForRequest);
  const double now = wallNow();
  const double remaining =
      config.timeoutIntervalForResource - (now - t.metrics.taskInterval.start.secondsSince1970);
  const long remainingMs = static_cast<long>(std::max(1.0, remaining) * 1000);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, remainingMs);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, remainingMs);

  // The method on the wire is always the request's own (a GET or HEAD with a body was refused).
  if (t.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (t.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, t.method.c_str());
  }
  if (t.sendsBody) {
    // The body goes out through a read callback, which tells when its last byte was handed over
    // (the end of the request phase; the first response byte starts the response phase).
    t.uploadOffset = 0;
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.httpBody->size()));
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Worker::onUpload);
    curl_easy_setopt(easy, CURLOPT_READDATA, &task);
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &Worker::onSeek);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, &task);
  } else if (t.method == "POST" || t.method == "PUT" || t.method == "PATCH") {
    // No body: an empty one with its length, as these methods expect one.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
  }
  // A request libcurl is about to send a second time (on a new connection, after the one it
  // went out on closed without an answer) is stopped there unless it may be repeated.
  t.sendings = 0;
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Worker::onPrerequest);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, &task);

  // Only the request's own fields (and the session's) go out, beside what libcurl adds itself:
  // Host, the body's framing, Accept and Accept-Encoding unless they are set. Its other fields
  // of its own are switched off: "Expect: 100-continue" and the form Content-Type it would give
  // a body without one.
  t.headerList.reset();
  bool listed = true;
  auto add = [&](const std::string& name, const std::string& value) {
    listed = listed && curl::append(t.headerList, value.empty() ? name + ";" : name + ": " + value);
  };
  for (const auto& [name, value] : request.allHTTPHeaderFields) {
    if (!t.sendsBody && equalsIgnoringASCIICase(name, "Content-Length")) continue;
    add(name, value);
  }
  for (const auto& [name, value] : config.httpAdditionalHeaders) {
    if (!request.allHTTPHeaderFields.value(name)) add(name, value);
  }
  if (!request.allHTTPHeaderFields.value("Content-Type") &&
      !config.httpAdditionalHeaders.value("Content-Type")) {
    listed = listed && curl::append(t.headerList, "Content-Type:");
  }
  listed = listed && curl::append(t.headerList, "Expect:");
  if (!listed) {
    t.failure = Error::urlError(NSURLErrorUnknown, t.currentURL.absoluteString());
    return false;
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.headerList.get());

  t.response.restart();
  t.times = TransactionTimes();
  t.times.start = now;
  t.monotonicStart = monotonicNow();
  t.lastActivity = t.monotonicStart;
  watchIdleDeadline(t.idleDeadline());
  return true;
}

size_t URLSession::Worker::onUpload(char* buffer, size_t size, size_t count, void* user) {
  auto& task = *static_cast<URLSessionDataTask*>(user);
  auto& t = *task.transfer_;
  const Data& body = *task.request_.httpBody;
  const size_t length = std::min(size * count, body.size() - std::min(t.uploadOffset, body.size()));
  if (length > 0) {
    std::memcpy(buffer, body.data() + t.uploadOffset, length);
    t.markActivity();  // libcurl asks for more once what it had went out
  }
  t.uploadOffset += length;
  // The last piece is handed over: the body has gone out once libcurl writes it.
  if (t.uploadOffset >= body.size() && !t.times.bodySentAt) {
    t.times.bodySentAt = monotonicNow() - t.monotonicStart;
  }
  return length;
}

int URLSession::Worker::onSeek(void* user, curl_off_t offset, int origin) {
  auto& task = *static_cast<URLSessionDataTask*>(user);
  auto& t = *task.transfer_;
  if (origin != SEEK_SET || offset < 0 ||
      static_cast<std::uint64_t>(offset) > task.request_.httpBody->size()) {
    return CURL_SEEKFUNC_CANTSEEK;
  }
  t.uploadOffset = static_cast<std::size_t>(offset);
  t.times.bodySentAt.reset();
  return CURL_SEEKFUNC_OK;
}

int URLSession::Worker::onPrerequest(void* user, char*, char*, int, int) {
  auto& task = *static_cast<URLSessionDataTask*>(user);
  auto& t = *task.transfer_;
  if (++t.sendings > 1 && !isIdempotent(t.method)) {
    // What a new connection would have met: the request may have reached the peer.
    t.failure = Error::urlError(NSURLErrorNetworkConnectionLost, t.currentURL.absoluteString());
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

}  // namespace platform
