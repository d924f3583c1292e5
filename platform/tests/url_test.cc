/*
 * Checks how URL texts are parsed, split, escaped and rebuilt, by comparing each result with a
 * text written out in full. URL::string returns an empty optional for text it refuses, so tests
 * that go on to use a URL assert it first. The free path helpers work on plain strings, while
 * URLComponents reads a URL's query and rebuilds the URL around a replaced one.
 */
#include "platform/foundation/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/url_components.h"

namespace {

using platform::URL;

// Every accessor reads from the one parsed text, and absoluteString gives that text back
// unchanged.
TEST(URL, ParsesWhatTheParserAcceptsAndKeepsTheText) {
  auto url = URL::string("https://img.example.com:8443/a/b.png?x=1#f");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->absoluteString(), "https://img.example.com:8443/a/b.png?x=1#f");
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->host(), "img.example.com");
  EXPECT_EQ(url->port(), 8443);
  EXPECT_EQ(url->path(), "/a/b.png");
  EXPECT_EQ(url->query(), "x=1");
  EXPECT_EQ(url->pathExtension(), "png");
}

TEST(URL, RejectedTextsGiveNoURL) {
  // Refused texts: one empty, one with no scheme, one with a space in the host, one with an empty
  // scheme and one with an empty authority.
  for (const char* text : {"", "no scheme here", "http://exa mple.com/x.png", "://x", "http://"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(URL::string(text));
  }
}

TEST(URL, PathHelpersFollowThePlatformTextRules) {
  struct Case {
    const char* path;
    const char* last;
    const char* extension;
  };
  // The helpers treat their input as a plain path, so a query stays inside the last component and
  // its extension ("b.png?x=1" gives "png?x=1"). A trailing slash is dropped before the last
  // component is taken, a leading dot does not start an extension, and "/" is its own last
  // component.
  const Case cases[] = {
      {"http://h/a/b.png?x=1", "b.png?x=1", "png?x=1"},
      {"http://h/a/b.jpeg", "b.jpeg", "jpeg"},
      {"http://h/a/b", "b", ""},
      {"/tmp/dir/", "dir", ""},
      {"/tmp/x.tar.gz", "x.tar.gz", "gz"},
      {"/tmp/.hidden", ".hidden", ""},
      {"/", "/", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(platform::lastPathComponent(c.path), c.last);
    EXPECT_EQ(platform::pathExtension(c.path), c.extension);
  }
  EXPECT_EQ(platform::appendingPathExtension("pushTemp", "png"), "pushTemp.png");
  // An empty extension adds no dot.
  EXPECT_EQ(platform::appendingPathExtension("pushTemp", ""), "pushTemp");
}

TEST(URL, FileURLsAndAppendedComponents) {
  URL file = URL::fileURLWithPath("/tmp/caches");
  EXPECT_TRUE(file.isFileURL());
  EXPECT_EQ(file.appendingPathComponent("pushTemp.png").path(), "/tmp/caches/pushTemp.png");
  EXPECT_EQ(file.appendingPathComponent("x").absoluteString(), "file:///tmp/caches/x");
}

TEST(URL, PercentEncodingKeepsOnlyTheAllowedSet) {
  const auto query = platform::CharacterSet::urlQueryAllowed();
  // The query set keeps / ? & = ~ but escapes the space, # [ and ]; é is two UTF-8 bytes, so it
  // becomes two escapes, %C3%A9.
  EXPECT_EQ(platform::addingPercentEncoding("a b/?&=#[]é~", query), "a%20b/?&=%23%5B%5D%C3%A9~");
  // Every character removed from the allowed set is escaped too, so [ becomes %5B, + becomes %2B,
  // @ becomes %40 and , becomes %2C.
  const auto strict = query.subtracting(":#[]@!$&'()*+,;=");
  EXPECT_EQ(platform::addingPercentEncoding("x[y]+z@1,2", strict), "x%5By%5D%2Bz%401%2C2");
  EXPECT_EQ(platform::addingPercentEncoding("a?b c", platform::CharacterSet::urlPathAllowed()),
            "a%3Fb%20c");
  // A lone byte that is not valid UTF-8 is still escaped as its own value.
  EXPECT_EQ(platform::addingPercentEncoding("\xff", strict), "%FF");
}

TEST(URL, ComponentsReplaceTheQueryAndKeepTheRestByteForByte) {
  struct Case {
    const char* url;
    std::optional<std::string> query;
    const char* rebuilt;  // with the query "n=1"
  };
  // There is no query without a '?', and a bare '?' gives an empty one. Escapes such as %41 are
  // kept undecoded. A '?' after '#' belongs to the fragment, so the new query goes in front of it.
  const Case cases[] = {
      {"http://h/p", std::nullopt, "http://h/p?n=1"},
      {"http://h/p?v=%41&x", "v=%41&x", "http://h/p?n=1"},
      {"http://h/p?", "", "http://h/p?n=1"},
      {"http://h:81/p?v=1#frag", "v=1", "http://h:81/p?n=1#frag"},
      {"http://h/p#f?not-a-query", std::nullopt, "http://h/p?n=1#f?not-a-query"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto components = platform::URLComponents::fromURL(*URL::string(c.url));
    ASSERT_TRUE(components);
    EXPECT_EQ(components->percentEncodedQuery(), c.query);
    // With nothing changed, the components rebuild the original text byte for byte.
    EXPECT_EQ(components->url()->absoluteString(), c.url);
    components->setPercentEncodedQuery("n=1");
    ASSERT_TRUE(components->url());
    EXPECT_EQ(components->url()->absoluteString(), c.rebuilt);
  }
}

TEST(URL, AppendedComponentsAreEscapedAndGoBeforeQueryAndFragment) {
  struct Case {
    const char* base;
    const char* component;
    const char* result;
  };
  // Exactly one slash joins base and component, whichever side has one. The component's space and
  // '?' are escaped, and any query and fragment move after it.
  const Case cases[] = {
      {"http://h", "users", "http://h/users"},
      {"http://h/api", "v1/users", "http://h/api/v1/users"},
      {"http://h/api/", "users", "http://h/api/users"},
      {"http://h/api", "/users", "http://h/api/users"},
      {"http://h/api?k=1#f", "a b?c", "http://h/api/a%20b%3Fc?k=1#f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    URL url = URL::string(c.base)->appendingPathComponent(c.component);
    EXPECT_EQ(url.absoluteString(), c.result);
  }
  URL url = URL::string("http://h/api?k=1")->appendingPathComponent("x y");
  EXPECT_EQ(url.path(), "/api/x%20y");
  EXPECT_EQ(url.query(), "k=1");
}

// Whatever is appended, the URL's parts are those of its own text: what a fetch of the text
// reaches is what path() and host() say.
TEST(URL, AppendedComponentsKeepPathAndTextOne) {
  // Also bases whose path is normalised where their text is not (dot segments, an empty path
  // after an authority) and bases without an authority.
  for (const char* base : {"http://h", "http://h/api", "http://h/api/?k=1", "http://h/a/..", "vt:.",
                           "vt:a/./b", "v:/", "v:", "x://", "x://?q"}) {
    // Components holding dot segments, a second authority, a lone slash, a newline and a colon.
    for (const char* component :
         {".", "..", "a/../../b", "./c", "//evil.example/x", "/", "x", "*\n*", "/h:port/x"}) {
      SCOPED_TRACE(std::string(base) + " + " + component);
      URL url = URL::string(base)->appendingPathComponent(component);
      auto reparsed = URL::string(url.absoluteString());
      ASSERT_TRUE(reparsed);
      EXPECT_EQ(url.path(), reparsed->path());
      // The host is compared with the base's, so no component may change it.
      EXPECT_EQ(url.host(), URL::string(base)->host());
      EXPECT_EQ(url.query(), reparsed->query());
    }
  }
}

TEST(URL, TextHoldingANulByteIsRefused) {
  // The explicit length keeps the NUL after "small.png" and the text that follows it inside the
  // view.
  const std::string_view text("http://h/small.png\0 x.jpg", 25);
  EXPECT_FALSE(URL::string(text));
  EXPECT_FALSE(URL::string(std::string_view("\0http://h/", 11)));
}

TEST(URLComponents, QueryItemsSplitAndDecodeTheQuery) {
  using Item = platform::URLQueryItem;
  struct Case {
    const char* url;
    std::optional<std::vector<Item>> items;
  };
  // A pair without '=' gets an absent value, while "b=" gets an empty one. Only the first '='
  // splits, so "c=1=2" has the value "1=2". The empty pair between "&&" gives an empty name, '+'
  // is not read as a space, and the fragment is never part of the query.
  const Case cases[] = {
      {"app://open", std::nullopt},
      {"app://open?", std::vector<Item>{}},
      {"app://open?source=liveactivity&type=daily",
       std::vector<Item>{{"source", "liveactivity"}, {"type", "daily"}}},
      {"app://open?a&b=&c=1=2", std::vector<Item>{{"a", std::nullopt}, {"b", ""}, {"c", "1=2"}}},
      {"app://open?x=1&&y", std::vector<Item>{{"x", "1"}, {"", std::nullopt}, {"y", std::nullopt}}},
      {"app://open?n%20m=caf%C3%A9+x#frag", std::vector<Item>{{"n m", "caf\xC3\xA9+x"}}},
      // Escapes that do not decode to UTF-8 text: the value is absent, the name stays as written.
      {"app://open?t=%FF&%FE=1", std::vector<Item>{{"t", std::nullopt}, {"%FE", "1"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto url = URL::string(c.url);
    ASSERT_TRUE(url);
    auto components = platform::URLComponents::fromURL(*url);
    ASSERT_TRUE(components);
    EXPECT_EQ(components->queryItems(), c.items);
  }
  // An escape cut short after one hex digit cannot be decoded, so the whole result is absent.
  EXPECT_EQ(platform::removingPercentEncoding("a%2"), std::nullopt);
  EXPECT_EQ(platform::removingPercentEncoding("%41%62"), "Ab");
}

}  // namespace
