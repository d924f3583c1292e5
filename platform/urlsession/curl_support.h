// libcurl for the URL sessions: its one-time set-up, move-only owners of its handles (made only
// through the checked factories below), and its result codes as URL-loading errors.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/error.h"

namespace platform::curl {

// Sets libcurl (and through it OpenSSL) up once per process; safe from any thread. Runs when the
// first session is made, not at load, so programs that fetch nothing do not pay for it.
void setUpOnce();

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Multi = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// A new handle, or nullptr when libcurl cannot make one (out of memory).
inline Easy makeEasy() { return Easy(curl_easy_init()); }
inline Multi makeMulti() { return Multi(curl_multi_init()); }

// Appends `line` to `list`; false, with `list` unchanged, when libcurl cannot.
bool append(HeaderList& list, const std::string& line);

// The URL-loading error for a failed transfer of `url`.
Error errorForCode(CURLcode code, const std::string& url);

}  // namespace platform::curl
