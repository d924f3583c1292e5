// The base kit's query and body encodings of a request's parameters (the adapters that turn a
// request into what goes on the wire). Input: a base URL text, then the parameters as JSON.
// Properties: never crashes; the query string holds only escaped pairs "key=value" joined by "&";
// the query adapter puts exactly that string after the URL's own query and keeps the URL's parts
// and text one; the form body is that string; the JSON body reads back equal to the parameters.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "adapted_request.h"
#include "fuzz_support.h"
#include "platform/foundation/json.h"
#include "platform/foundation/url.h"
#include "platform/urlsession/url_request.h"

namespace {

bool isEscapedText(std::string_view text) {
  static const std::string_view kPlain = "-._~/?";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (std::isalnum(static_cast<unsigned char>(c)) || kPlain.find(c) != std::string_view::npos) {
      continue;
    }
    if (c == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      i += 2;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string base = input.ConsumeRandomLengthString(128);
  const std::string json = input.ConsumeRemainingBytesAsString();
  auto parsed = platform::JSONSerialization::jsonObject(json);
  if (!parsed || !parsed->asDictionary()) return 0;
  const platform::Dictionary& parameters = *parsed->asDictionary();

  const std::string query = zodarid::URLEncoder::queryString(parameters);
  std::size_t start = 0;
  while (start < query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string_view pair(query.data() + start, end - start);
    const std::size_t equals = pair.find('=');
    fuzz::require(equals != std::string_view::npos, "every pair has a \"=\"");
    fuzz::require(isEscapedText(pair.substr(0, equals)) && isEscapedText(pair.substr(equals + 1)),
                  "keys and values are escaped");
    start = end + 1;
  }

  auto url = platform::URL::string(base);
  if (!url) url = platform::URL::string("https://example.com/p");
  platform::URLRequest request(*url);
  auto failure = zodarid::URLQueryEncoder(parameters).adapted(request);
  fuzz::require(!failure, "a query always fits a URL that parsed");
  if (!parameters.empty()) {
    const auto& got = request.url.query();
    fuzz::require(got && got->size() >= query.size() &&
                      got->compare(got->size() - query.size(), query.size(), query) == 0,
                  "the query string ends the URL's query");
  }
  if (!request.url.isFileURL()) {
    auto again = platform::URL::string(request.url.absoluteString());
    fuzz::require(again && again->path() == request.url.path() &&
                      again->query() == request.url.query() && again->host() == request.url.host(),
                  "the URL with its query keeps its parts and text one");
  }

  platform::URLRequest form(*url);
  fuzz::require(!zodarid::FormURLEncoder(parameters).adapted(form), "a form body never fails");
  fuzz::require(form.httpBody && std::string(form.httpBody->begin(), form.httpBody->end()) == query,
                "the form body is the query string");

  platform::URLRequest body(*url);
  if (!zodarid::JSONEncoder(parameters).adapted(body)) {
    fuzz::require(body.httpBody.has_value(), "a JSON body is set");
    auto back = platform::JSONSerialization::jsonObject(
        std::string(body.httpBody->begin(), body.httpBody->end()));
    fuzz::require(back && *back == platform::Value(parameters), "the JSON body reads back equal");
  }
  return 0;
}
