// The release check and the result report against a loopback update-check service.
#include <gtest/gtest.h>

#include "engine/release_check.h"
#include "engine/updater.h"
#include "engine_test_support.h"

namespace {

using testutil::Narrow;
using testutil::Wide;

// Each case builds from the same base URL. The parameters come in the fixed order schema,
// clientid, os, img. img joins the third and fourth query values with a hyphen, so two empty
// values still give "img=-".
TEST(RequestUrl, ValuesInOrderAndEncoded) {
  const CReleaseCheck::QueryValues plain{u"0123456789ABCDEF", u"6.1.7601.2.1.0", u"3.2.0.5",
                                         u"D41D8CD98F00B204E9800998ECF8427E"};
  const std::u16string_view success = u"00-00-00";
  // Space, ampersand, equals sign and hash are percent-encoded (%20, %26, %3D, %23). Because of
  // that, this text cannot add a second result parameter or a fragment, and the expected URL has
  // exactly one result.
  const std::u16string_view injected = u"02-03-a b&result=00-00-00#x";
  struct Case {
    const char* name;
    CReleaseCheck::QueryValues values;
    // A null pointer makes a check request with no result parameter. A pointer to a code makes a
    // report that ends in "&result=" and the encoded code.
    const std::u16string_view* result;
    const char16_t* url;
  } cases[] = {
      {"check", plain, nullptr,
       u"http://s/updatecheck.aspx?schema=1&clientid=0123456789ABCDEF&os=6.1.7601.2.1.0"
       u"&img=3.2.0.5-D41D8CD98F00B204E9800998ECF8427E"},
      {"report", plain, &success,
       u"http://s/updatecheck.aspx?schema=1&clientid=0123456789ABCDEF&os=6.1.7601.2.1.0"
       u"&img=3.2.0.5-D41D8CD98F00B204E9800998ECF8427E&result=00-00-00"},
      {"client missing", {u"ID", u"", u"", u""}, nullptr,
       u"http://s/updatecheck.aspx?schema=1&clientid=ID&os=&img=-"},
      {"name that would inject", {u"ID", u"", u"", u""}, &injected,
       u"http://s/updatecheck.aspx?schema=1&clientid=ID&os=&img=-"
       u"&result=02-03-a%20b%26result%3D00-00-00%23x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Narrowing both sides lets gtest print a readable difference when a case fails.
    EXPECT_EQ(Narrow(CReleaseCheck::BuildRequestUrl(u"http://s/updatecheck.aspx", c.values,
                                                    c.result)),
              Narrow(c.url));
  }
}

// Only the exact text "true", in any letter case, sets the flag. The configurl attribute is read
// whether or not the flag is set, with entities such as &amp; decoded.
TEST(ParseReply, ReadsFlagAndConfigUrl) {
  struct Case {
    const char* name;
    const char* xml;
    bool parsed;
    bool newRelease;
    const char* configUrl;
  } cases[] = {
      {"positive",
       "<UpdateCheck><NewRelease configurl=\"http://h/c.xml\">true</NewRelease></UpdateCheck>",
       true, true, "http://h/c.xml"},
      {"capitals count", "<UpdateCheck><NewRelease>TRUE</NewRelease></UpdateCheck>", true, true,
       ""},
      {"yes does not", "<UpdateCheck><NewRelease configurl=\"u\">yes</NewRelease></UpdateCheck>",
       true, false, "u"},
      {"1 does not", "<UpdateCheck><NewRelease>1</NewRelease></UpdateCheck>", true, false, ""},
      {"entity decoded",
       "<UpdateCheck><Other/><NewRelease configurl=\"http://h/c?a=1&amp;b=2\">true</NewRelease>"
       "</UpdateCheck>",
       true, true, "http://h/c?a=1&b=2"},
      {"grandchild", "<UpdateCheck><X><NewRelease>true</NewRelease></X></UpdateCheck>", false,
       false, ""},
      {"other root", "<Check><NewRelease>true</NewRelease></Check>", false, false, ""},
      {"not well formed", "<UpdateCheck><NewRelease>true</UpdateCheck>", false, false, ""},
      {"empty file", "", false, false, ""},
  };
  testutil::TempDir temp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case rewrites the same file, so each parse reads only the current case's reply.
    const std::string path = temp.file("reply.xml");
    testutil::WriteFileBytes(path, c.xml);
    // A fresh object per case keeps the flag and URL of an earlier case from showing through.
    CReleaseCheck check;
    // Parsing fails if NewRelease is not a direct child of UpdateCheck, if the root is different,
    // if the XML is not well formed, or if the file is empty. In those cases the flag stays false
    // and the URL stays empty.
    EXPECT_EQ(check.ParseReply(Wide(path)), c.parsed);
    EXPECT_EQ(check.m_bNewRelease, c.newRelease);
    EXPECT_EQ(Narrow(check.m_strConfigUrl), c.configUrl);
  }
  CReleaseCheck check;
  // A reply file that does not exist fails the same way as an unparsable one.
  EXPECT_FALSE(check.ParseReply(Wide(temp.file("missing.xml"))));
}

// Members are built in declaration order. So temp_ exists before the config folder is named, and
// service_ runs before its URL goes into VELORIN_CHECK_URL. updater_ comes last, after both
// variables are set.
class ServiceTest : public ::testing::Test {
 protected:
  ServiceTest()
      : config_("XDG_CONFIG_HOME", temp_.file("config")),
        checkUrl_("VELORIN_CHECK_URL", service_.Url(enginetest::LoopbackService::kServicePath)),
        log_(temp_.path()) {}

  // The query every request of this installation carries before its result: the test binary
  // has no client executable beside it, so img is only the hyphen.
  std::string Query() {
    // The expected values are collected the same way the release check collects them, so the query
    // matches whatever client id and OS string this machine yields.
    const auto values = CReleaseCheck::CollectQueryValues();
    return "/updatecheck.aspx?schema=1&clientid=" + Narrow(values.clientId) +
           "&os=" + Narrow(values.os) + "&img=-";
  }

  testutil::TempDir temp_;
  enginetest::ScopedEnv config_;
  enginetest::LoopbackService service_;
  enginetest::ScopedEnv checkUrl_;
  enginetest::TestLog log_;
  CUpdater updater_;
};

// A 200 case serves the reply XML, and any other status serves only that status. The result is
// true only for a parsed reply whose flag is set. Each case checks the last log line, and that the
// latest request carried the query without a result.
TEST_F(ServiceTest, CheckOutcomes) {
  struct Case {
    const char* name;
    int status;
    const char* reply;
    bool result;
    const char* log;
  } cases[] = {
      {"new release", 200,
       "<UpdateCheck><NewRelease configurl=\"http://h/c.xml\">true</NewRelease></UpdateCheck>",
       true, "INF New release has published"},
      {"no release", 200, "<UpdateCheck><NewRelease>false</NewRelease></UpdateCheck>", false,
       "INF There is no new release"},
      {"not found", 404, "", false, "ERR Failed to download auto update check xml"},
      {"malformed", 200, "<UpdateCheck>", false, "ERR Failed to parse auto update check xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.status == 200) {
      service_.Serve(enginetest::LoopbackService::kServicePath, c.reply);
    } else {
      service_.ServeStatus(enginetest::LoopbackService::kServicePath, c.status);
    }
    // The updater's own release check is used here; a CReleaseCheck made on its own sends nothing,
    // as NoSessionSendsNothing shows.
    CReleaseCheck& check = updater_.m_release;
    EXPECT_EQ(check.CheckNewRelease(), c.result);
    EXPECT_EQ(log_.Lines().back(), c.log);
    EXPECT_EQ(service_.ServiceRequests().back(), Query());
  }
}

TEST_F(ServiceTest, ReportSendsTheCodeOnce) {
  // A report sends exactly one request, with the space encoded as %20 and the dot left as is, and
  // it writes nothing to the log.
  updater_.m_release.ReportResult(u"02-03-a b.dll");
  EXPECT_EQ(service_.ServiceRequests(),
            std::vector<std::string>{Query() + "&result=02-03-a%20b.dll"});
  EXPECT_TRUE(log_.Lines().empty());
}

// Made outside an updater, the check returns false and the report sends nothing, and neither call
// logs anything.
TEST_F(ServiceTest, NoSessionSendsNothing) {
  CReleaseCheck check;
  EXPECT_FALSE(check.CheckNewRelease());
  check.ReportResult(u"00-00-00");
  EXPECT_TRUE(service_.AllRequests().empty());
  EXPECT_TRUE(log_.Lines().empty());
}

}  // namespace
