#include "platform/foundation/url.h"

#include <gtest/gtest.h>

namespace {

using platform::URL;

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
  EXPECT_EQ(platform::appendingPathExtension("pushTemp", ""), "pushTemp");
}

TEST(URL, FileURLsAndAppendedComponents) {
  URL file = URL::fileURLWithPath("/tmp/caches");
  EXPECT_TRUE(file.isFileURL());
  EXPECT_EQ(file.appendingPathComponent("pushTemp.png").path(), "/tmp/caches/pushTemp.png");
  EXPECT_EQ(file.appendingPathComponent("x").absoluteString(), "file:///tmp/caches/x");
}

}  // namespace
