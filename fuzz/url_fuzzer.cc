// URLs, URL components and percent-encoding, as a payload's image URL or a request's base URL
// brings them. Properties: a URL keeps its text; its parts are what a new parse of its text gives,
// also after a path component or a query is put in; percent-encoding leaves only allowed
// characters and escapes, and decodes back to the text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/foundation/url.h"
#include "platform/foundation/url_components.h"

namespace {

using platform::CharacterSet;
using platform::URL;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void requireEncoding(const std::string& text, const CharacterSet& allowed) {
  const std::string encoded = platform::addingPercentEncoding(text, allowed);
  std::string decoded;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      fuzz::require(allowed.contains(encoded[i]), "only allowed characters stay unescaped");
      decoded += encoded[i];
      continue;
    }
    fuzz::require(i + 2 < encoded.size(), "an escape has two digits");
    const int high = hexValue(encoded[i + 1]), low = hexValue(encoded[i + 2]);
    fuzz::require(high >= 0 && low >= 0, "escapes are upper-case hexadecimal");
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  fuzz::require(decoded == text, "percent-encoding decodes back to the text");
}

// The URL's parts are what a fresh parse of its text gives.
void requireConsistent(const URL& url, const char* property) {
  if (url.isFileURL()) return;  // a file URL's text holds the plain filesystem path
  auto parsed = URL::string(url.absoluteString());
  fuzz::require(parsed.has_value(), property);
  fuzz::require(parsed->scheme() == url.scheme() && parsed->host() == url.host() &&
                    parsed->path() == url.path() && parsed->query() == url.query() &&
                    parsed->port() == url.port(),
                property);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string component = input.ConsumeRandomLengthString(64);
  const std::string query = input.ConsumeRandomLengthString(64);
  const std::string text = input.ConsumeRemainingBytesAsString();

  requireEncoding(component, CharacterSet::urlPathAllowed());
  requireEncoding(query, CharacterSet::urlQueryAllowed().subtracting(":#[]@!$&'()*+,;=&"));

  auto url = URL::string(text);
  if (!url) return 0;
  fuzz::require(url->absoluteString() == text, "a URL keeps its text");
  fuzz::require(text.find('\0') == std::string::npos, "a URL holds no NUL");
  requireConsistent(*url, "a parsed URL's parts are its text's");
  url->lastPathComponent();
  url->pathExtension();

  requireConsistent(url->appendingPathComponent(component),
                    "a URL with a component appended keeps its parts and text one");

  auto components = platform::URLComponents::fromURL(*url);
  if (!components) return 0;
  auto same = components->url();
  fuzz::require(same && *same == *url, "components make the URL they came from");
  components->setPercentEncodedQuery(
      platform::addingPercentEncoding(query, CharacterSet::urlQueryAllowed()));
  auto withQuery = components->url();
  fuzz::require(withQuery.has_value(), "an encoded query always makes a URL");
  requireConsistent(*withQuery, "a URL with a new query keeps its parts and text one");
  components->setPercentEncodedQuery(query);
  if (auto raw = components->url()) {
    requireConsistent(*raw, "a URL with a raw query keeps its parts and text one");
  }
  return 0;
}
