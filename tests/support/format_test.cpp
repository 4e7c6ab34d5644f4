/*
 * Checks Format, a printf-style formatter for UTF-16 text, against the directives the program's
 * texts use: %s, %d, %u, %I32u, zero padding, %X and %%. A missing argument, or one of the wrong
 * kind, prints nothing for its directive. Surplus arguments are ignored.
 */
#include "support/format.h"

#include <gtest/gtest.h>

#include "support_lib/test_util.h"

namespace {

TEST(Format, DirectivesOfTheProgramsTexts) {
  struct Case {
    std::u16string expected;
    std::u16string actual;
  };
  const Case cases[] = {
      {u"a b", Format(u"%s %s", u"a", std::u16string(u"b"))},
      {u"-42 42", Format(u"%d %u", -42, 42u)},
      {u"4294967295", Format(u"%I32u", 0xFFFFFFFFu)},
      {u"03-03-3-client.exe", Format(u"03-03-%I32u-%s", 3u, u"client.exe")},
      {u"0A FF", Format(u"%02X %02X", 10u, 255u)},
      {u"2024-03-05 09:07:03:042", Format(u"%04u-%02u-%02u %02u:%02u:%02u:%03u", 2024u, 3u, 5u,
                                         9u, 7u, 3u, 42u)},
      {u"100%", Format(u"%d%%", 100)},
      {u"dir\\file", Format(u"%s\\%s", u"dir", u"file")},
      {u"x", Format(u"%s", u"x", u"surplus")},
      {u"[]", Format(u"[%s]")},           // missing argument: nothing
      {u"[]", Format(u"[%d]", u"text")},  // wrong kind: nothing
      {u"\u5347\u7EA7 3", Format(u"\u5347\u7EA7 %I32u", 3u)},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Rows are identified by index because several expected texts are identical.
    SCOPED_TRACE(i);
    EXPECT_EQ(testutil::Narrow(cases[i].actual), testutil::Narrow(cases[i].expected));
  }
}

}  // namespace
