/*
 * Holds libcurl's process-wide set-up, header-list growth that keeps ownership with a unique_ptr,
 * and the translation of transfer result codes into URL-loading errors.
 */
#include "platform/urlsession/curl_support.h"

#include <mutex>

namespace platform::curl {

void setUpOnce() {
  // libcurl's global set-up is thread-safe in the version we build against, and it runs before
  // the first session's worker thread exists.
  static std::once_flag once;
  // Concurrent callers wait in call_once until the first set-up returns, so no caller goes on
  // before libcurl is initialised.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool append(HeaderList& list, const std::string& line) {
  // libcurl returns null on failure and leaves the old list intact; otherwise it returns the
  // list's head, which is new only when the list was empty.
  curl_slist* head = curl_slist_append(list.get(), line.c_str());
  if (!head) return false;
  if (head != list.get()) {
    list.release();  // the old head is part of the new list (it was empty before)
    list.reset(head);
  }
  return true;
}

Error errorForCode(CURLcode code, const std::string& url) {
  // Several libcurl codes share one error and any code not listed becomes NSURLErrorUnknown; for
  // example CURLE_PARTIAL_FILE and CURLE_RECV_ERROR both yield NSURLErrorNetworkConnectionLost.
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
      return Error::urlError(NSURLErrorUnsupportedURL, url);
    case CURLE_URL_MALFORMAT:
      return Error::urlError(NSURLErrorBadURL, url);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return Error::urlError(NSURLErrorCannotFindHost, url);
    case CURLE_COULDNT_CONNECT:
      return Error::urlError(NSURLErrorCannotConnectToHost, url);
    case CURLE_OPERATION_TIMEDOUT:
      return Error::urlError(NSURLErrorTimedOut, url);
    case CURLE_TOO_MANY_REDIRECTS:
      return Error::urlError(NSURLErrorHTTPTooManyRedirects, url);
    case CURLE_BAD_CONTENT_ENCODING:
      return Error::urlError(NSURLErrorCannotDecodeContentData, url);
    // Every TLS handshake or certificate problem listed here is reported as one secure-connection
    // failure.
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      return Error::urlError(NSURLErrorSecureConnectionFailed, url);
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
      return Error::urlError(NSURLErrorNetworkConnectionLost, url);
    case CURLE_WEIRD_SERVER_REPLY:
      return Error::urlError(NSURLErrorBadServerResponse, url);
    default:
      return Error::urlError(NSURLErrorUnknown, url);
  }
}

}  // namespace platform::curl
