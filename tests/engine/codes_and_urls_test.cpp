// Result codes and the URLs the engine builds from outside text.
#include <gtest/gtest.h>

#include "engine/result_codes.h"
#include "engine/url_encoding.h"
#include "support_lib/test_util.h"

namespace {

using testutil::Narrow;

// Each code is two numeric groups and a dash followed by the file or operation name, such as
// 02-03-a.dll.
TEST(ResultCodes, FormatsCarryNameAndNumber) {
  EXPECT_EQ(ResultNoTargetFolder(u"a.dll"), u"02-01-a.dll");
  EXPECT_EQ(ResultNoDownloadServer(u"a.dll"), u"02-02-a.dll");
  EXPECT_EQ(ResultDownloadFailed(u"a.dll"), u"02-03-a.dll");
  EXPECT_EQ(ResultNoFileConfig(u"b.dat"), u"03-01-b.dat");
  EXPECT_EQ(ResultOperationFailed(2, u"Client"), u"03-03-2-Client");
  // A number above the signed 32-bit range is printed in full as unsigned.
  EXPECT_EQ(ResultOperationFailed(4000000000u, u"x"), u"03-03-4000000000-x");
}

// The success code 00-00-00 is replaced by 03-04-Exception, while any failure code keeps its text
// and gets 03-04-Exception appended.
TEST(ResultCodes, ExceptionReplacesSuccessAndAppendsToFailure) {
  struct Case {
    const char16_t* before;
    const char16_t* after;
  } cases[] = {
      {u"00-00-00", u"03-04-Exception"},
      {u"03-03-2-Client", u"03-03-2-Client03-04-Exception"},
      {u"03-02-Config", u"03-02-Config03-04-Exception"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.before));
    EXPECT_EQ(ResultAfterException(c.before), c.after);
  }
}

// Letters, digits, '-', '.', '_' and '~' pass through unchanged. Everything else is
// percent-encoded as UTF-8 bytes in uppercase hex, and a surrogate pair becomes one four-byte
// character, as with the emoji case.
TEST(UrlEncoding, PercentEncodesWhatCannotStand) {
  struct Case {
    const char16_t* value;
    const char16_t* encoded;
  } cases[] = {
      {u"", u""},
      {u"00-00-00", u"00-00-00"},
      {u"1.2.0.5-0123456789ABCDEF0123456789abcdef", u"1.2.0.5-0123456789ABCDEF0123456789abcdef"},
      {u"A_b~9", u"A_b~9"},
      {u"a b", u"a%20b"},
      {u"x&result=00-00-00", u"x%26result%3D00-00-00"},
      {u"#?%+/\\", u"%23%3F%25%2B%2F%5C"},
      {u"\u00e9", u"%C3%A9"},
      {u"\u5347\u7ea7", u"%E5%8D%87%E7%BA%A7"},
      {u"\U0001F600", u"%F0%9F%98%80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.value));
    EXPECT_EQ(PercentEncode(c.value), c.encoded);
  }
}

// Backslashes become slashes, and each segment of the name is encoded on its own. The base is used
// as it stands, even with a query in it, and an empty base leaves just a leading slash.
TEST(UrlEncoding, MirrorUrlJoinsEncodedSegments) {
  struct Case {
    const char16_t* base;
    const char16_t* name;
    const char16_t* url;
  } cases[] = {
      {u"http://m/files", u"Pallisto.exe", u"http://m/files/Pallisto.exe"},
      {u"http://m/files", u"res\\img\\a b.png", u"http://m/files/res/img/a%20b.png"},
      {u"http://m/files", u"sub/x#y?.dat", u"http://m/files/sub/x%23y%3F.dat"},
      {u"http://m/q?k=v&w", u"a.dll", u"http://m/q?k=v&w/a.dll"},
      {u"", u"a.dll", u"/a.dll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    EXPECT_EQ(MirrorFileUrl(c.base, c.name), c.url);
  }
}

}  // namespace
