/*
 * Table-driven tests for two command-line routines: ParseUpdaterCommandLine, checked for the mode
 * and config path it returns for each line, and platform::JoinCommandLine, checked for the exact
 * line it builds from an argument list. Each row runs under SCOPED_TRACE, so a failing expectation
 * names its case.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include "platform/command_line.h"
#include "support_lib/test_util.h"

namespace {

// The token is matched case-sensitively: the last Grammar case, written in lower case, gives mode
// 0.
constexpr char16_t kToken[] = u"5B0E2C7A-4D19-4F6B-9A83-1C2E7D5F9B40";

TEST(ParseUpdaterCommandLine, Grammar) {
  struct Case {
    const char* name;
    std::u16string line;
    int32_t mode;
    std::u16string path;
  };
  const std::u16string token = kToken;
  // As the rows show, mode is 0 without the token or with an unclosed path quote, 1 with the token
  // but no lower-case "/xml" followed by a quoted path, and 2 with both. The path loses outer
  // blanks but keeps inner ones.
  const Case cases[] = {
      {"no token", u"/opt/p/Velorin /xml \"a.xml\"", 0, u""},
      {"empty line", u"", 0, u""},
      {"token only", u"/opt/p/Velorin " + token, 1, u""},
      {"token inside another word", u"Velorin x" + token + u"y", 1, u""},
      {"token and path", u"Velorin " + token + u" /xml \"/tmp/u.xml\"", 2, u"/tmp/u.xml"},
      {"token after the switch", u"Velorin /xml \"/tmp/u.xml\" " + token, 2, u"/tmp/u.xml"},
      {"empty path", u"Velorin " + token + u" /xml \"\"", 2, u""},
      {"outer blanks trimmed, inner kept", u"V " + token + u" /xml \"  /a b/c.xml \t\"", 2,
       u"/a b/c.xml"},
      {"no closing quote", u"V " + token + u" /xml \"/tmp/u.xml", 0, u""},
      {"upper-case switch", u"V " + token + u" /XML \"/tmp/u.xml\"", 1, u""},
      {"switch without quote", u"V " + token + u" /xml /tmp/u.xml", 1, u""},
      {"lower-case token", u"V 5b0e2c7a-4d19-4f6b-9a83-1c2e7d5f9b40", 0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UpdaterCommandLine parsed = ParseUpdaterCommandLine(c.line, token);
    EXPECT_EQ(parsed.mode, c.mode);
    EXPECT_EQ(testutil::Narrow(parsed.configXml), testutil::Narrow(c.path));
  }
}

TEST(JoinCommandLine, QuotesTheWayTheSplitterUndoes) {
  struct Case {
    std::vector<std::u16string> arguments;
    std::u16string line;
  };
  // Backslashes stay single unless they come before a quote or end the argument, where they are
  // doubled, and embedded quotes get a backslash. For example, x, backslash, quote, y becomes x,
  // three backslashes, quote, y inside quotes.
  const Case cases[] = {
      {{u"/opt/Velorin", u"TOKEN-1", u"/xml", u"-v", u"/tmp/a.xml"},
       u"\"/opt/Velorin\" TOKEN-1 /xml -v \"/tmp/a.xml\""},
      {{u"/opt/my app/Velorin", u"/xml", u"/tmp/a b.xml"},
       u"\"/opt/my app/Velorin\" /xml \"/tmp/a b.xml\""},
      {{u"a", u"/"}, u"a \"/\""},
      {{u"a", u""}, u"a \"\""},
      {{u"a", u"say \"hi\""}, u"a \"say \\\"hi\\\"\""},
      {{u"a", u"dir\\ x\\"}, u"a \"dir\\ x\\\\\""},
      {{u"a", u"x\\\"y"}, u"a \"x\\\\\\\"y\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testutil::Narrow(c.line));
    EXPECT_EQ(testutil::Narrow(platform::JoinCommandLine(c.arguments)), testutil::Narrow(c.line));
  }
}

}  // namespace
