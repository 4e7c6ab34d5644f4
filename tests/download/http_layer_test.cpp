/*
 * Checks the platform HTTP layer directly. It tests how URLs are split into security flag, host,
 * port, path and query. It also tests that calls on a handle in the wrong state, on a closed
 * handle, or on a handle of the wrong kind fail and set LastError.
 */
#include "platform/http.h"

#include <gtest/gtest.h>

#include "platform/error.h"

namespace {

TEST(HttpLayer, CrackUrl) {
  // The defaults let a failing case give only the URL and ok. The passing cases show a
  // case-insensitive scheme, default ports 80 and 443, "/" for an empty path, a dropped fragment,
  // a query that keeps its "?", dropped user info and a bracketless IPv6 host. Ports 0, 65536 and
  // "8x" are refused.
  struct Case {
    const char16_t* url;
    bool ok;
    bool secure = false;
    const char16_t* host = u"";
    uint16_t port = 0;
    const char16_t* path = u"";
    const char16_t* query = u"";
  } cases[] = {
      {u"http://example.org/a/b.dll", true, false, u"example.org", 80, u"/a/b.dll", u""},
      {u"HTTPS://example.org", true, true, u"example.org", 443, u"/", u""},
      {u"https://example.org:8443/x?y=1&z=2#frag", true, true, u"example.org", 8443, u"/x", u"?y=1&z=2"},
      {u"http://user@[::1]:81/p", true, false, u"::1", 81, u"/p", u""},
      {u"http://h?q", true, false, u"h", 80, u"/", u"?q"},
      {u"ftp://example.org/a", false},
      {u"example.org/a", false},
      {u"http:///a", false},
      {u"http://h:0/", false},
      {u"http://h:65536/", false},
      {u"http://h:8x/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url, c.url + std::char_traits<char16_t>::length(c.url)));
    platform::HttpUrlParts parts;
    ASSERT_EQ(platform::HttpCrackUrl(c.url, &parts), c.ok);
    if (!c.ok) {
      EXPECT_NE(platform::LastError(), 0u);
      continue;
    }
    EXPECT_EQ(parts.secure, c.secure);
    EXPECT_EQ(parts.host, c.host);
    EXPECT_EQ(parts.port, c.port);
    EXPECT_EQ(parts.path, c.path);
    EXPECT_EQ(parts.query, c.query);
  }
}

TEST(HttpLayer, ClosedOrForeignHandlesAreRefused) {
  platform::HttpHandle session = platform::HttpOpenSession(u"agent");
  platform::HttpHandle connection = platform::HttpConnect(session, u"127.0.0.1", 9);
  ASSERT_NE(connection, nullptr);
  platform::HttpHandle request = platform::HttpOpenRequest(connection, u"GET", u"/", 0);
  ASSERT_NE(request, nullptr);
  // Headers cannot be read before there is a response.
  uint32_t size = 0;
  // Asking for the status code before the request is sent fails with the incorrect-handle-state
  // error.
  EXPECT_FALSE(platform::HttpQueryHeaders(request, platform::HttpQuery::StatusCode, nullptr, &size));
  EXPECT_EQ(platform::LastError(), platform::kHttpErrorIncorrectHandleState);
  // A header line without a colon is refused.
  EXPECT_FALSE(platform::HttpAddRequestHeaders(request, u"no colon here\r\n", platform::kHttpAddHeaderAdd));
  EXPECT_TRUE(platform::HttpCloseHandle(request));
  // After the close, the same handle is refused as invalid.
  EXPECT_FALSE(platform::HttpSendRequest(request, 1));
  EXPECT_EQ(platform::LastError(), platform::kHttpErrorInvalidHandle);
  EXPECT_FALSE(platform::HttpOpenRequest(session, u"GET", u"/", 0));  // not a connection
  EXPECT_TRUE(platform::HttpCloseHandle(connection));
  // Closing a handle a second time fails.
  EXPECT_FALSE(platform::HttpCloseHandle(connection));
}

}  // namespace
