// Whole runs of the engine in-process: each failure before the dialog sets its code, logs its
// line and reports it; a run that reaches a dialog that cannot be shown executes and reports
// nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/updater.h"
#include "engine_test_support.h"

namespace {

using enginetest::ConfigXml;
using testutil::Narrow;
using testutil::Wide;

class RunTest : public ::testing::Test {
 protected:
  // install_ is also the desktop directory, so operations that target "desktop" act inside the
  // temporary installation.
  RunTest()
      : install_(temp_.file("install")),
        desktop_("XDG_DESKTOP_DIR", install_),
        config_("XDG_CONFIG_HOME", temp_.file("config")),
        checkUrl_("VELORIN_CHECK_URL", service_.Url(enginetest::LoopbackService::kServicePath)),
        log_(temp_.path()) {
    // The installation folder must exist before a run looks for or changes files in it.
    std::filesystem::create_directories(install_);
  }

  // Returns each service request's result code in order, or "(none)" for a check that carried no
  // result. The offset 8 is the length of "&result=", so "...&img=-&result=01-04-00" yields
  // "01-04-00".
  std::vector<std::string> Results() {
    std::vector<std::string> results;
    for (const std::string& target : service_.ServiceRequests()) {
      const size_t at = target.find("&result=");
      results.push_back(at == std::string::npos ? "(none)" : target.substr(at + 8));
    }
    return results;
  }

  testutil::TempDir temp_;
  std::string install_;
  enginetest::ScopedEnv desktop_;
  enginetest::ScopedEnv config_;
  enginetest::LoopbackService service_;
  enginetest::ScopedEnv checkUrl_;
  enginetest::TestLog log_;
};

// The server list is empty while a.dll has md5 "00", so planning finds the file needs updating and
// then fails for lack of a source server, giving 02-02-a.dll.
const std::string kPlanFails = ConfigXml(
    "", "<File name=\"a.dll\" version=\"1.0.0.0\" md5=\"00\"/>",
    "<File name=\"a.dll\"><Operation target=\"desktop\" overwrite=\"true\">append</Operation></File>");

// A missing file, an empty path and a configuration without an operations section all fail parsing
// with 01-04-00. Failed planning gives 02-02 followed by the file name. Each case sends exactly
// one report.
TEST_F(RunTest, LocalModeFailures) {
  testutil::WriteFileBytes(temp_.file("plan-fails.xml"), kPlanFails);
  testutil::WriteFileBytes(temp_.file("no-operations.xml"),
                           "<UpdateConfig><Download><DownloadServer/><UpdateFile/></Download>"
                           "</UpdateConfig>");
  struct Case {
    const char* name;
    std::string path;
    std::vector<std::string> log;
    const char* code;
  } cases[] = {
      {"missing file", temp_.file("missing.xml"),
       {"INF Use local update config xml", "ERR Failed to parse update config"}, "01-04-00"},
      {"empty path", "", {"INF Use local update config xml", "ERR Failed to parse update config"},
       "01-04-00"},
      {"no operations section", temp_.file("no-operations.xml"),
       {"INF Use local update config xml", "ERR Failed to parse update config"}, "01-04-00"},
      {"planning fails", temp_.file("plan-fails.xml"),
       {"INF Use local update config xml", "INF Successfully to parse update config",
        "INF File a.dll need to update", "ERR There is no avaliable source server"},
       "02-02-a.dll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the log and opening a new TestLog for each case keeps every case's lines apart.
    std::filesystem::remove(temp_.file("Velorin.log"));
    enginetest::TestLog log(temp_.path());
    // Counting the reports before the run lets the check require exactly one more per case.
    const size_t before = Results().size();
    CUpdater updater;
    updater.RunUpdate(Wide(c.path));
    EXPECT_EQ(log.Lines(), c.log);
    EXPECT_EQ(Narrow(updater.m_strResult), c.code);
    ASSERT_EQ(Results().size(), before + 1);
    EXPECT_EQ(Results().back(), c.code);
  }
}

// RunUpdate without a path downloads the configuration from the stored config URL. A 404 and an
// empty URL both fail with 01-03-00 after the "Begin to download" line.
TEST_F(RunTest, ReleaseCheckModeDownloadsTheConfiguration) {
  service_.Serve("/config.xml", kPlanFails);
  service_.ServeStatus("/missing.xml", 404);
  struct Case {
    const char* name;
    std::string configUrl;
    std::vector<std::string> log;
    const char* code;
  } cases[] = {
      {"downloaded", service_.Url("/config.xml"),
       {"INF Begin to download update config", "INF Successfully to download update config",
        "INF Successfully to parse update config", "INF File a.dll need to update",
        "ERR There is no avaliable source server"},
       "02-02-a.dll"},
      {"not found", service_.Url("/missing.xml"),
       {"INF Begin to download update config", "ERR Failed to download update config"},
       "01-03-00"},
      {"reply without configurl", "",
       {"INF Begin to download update config", "ERR Failed to download update config"},
       "01-03-00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(temp_.file("Velorin.log"));
    enginetest::TestLog log(temp_.path());
    CUpdater updater;
    // This is the URL the release check would otherwise take from a reply's configurl attribute.
    updater.m_release.m_strConfigUrl = Wide(c.configUrl);
    updater.RunUpdate();
    EXPECT_EQ(log.Lines(), c.log);
    EXPECT_EQ(Results().back(), c.code);
  }
}

// With both sessions cleared, the run stops with 01-01-00 and a single log line. No request
// reaches the service, not even the report.
TEST_F(RunTest, NullSessionFailsWithoutReport) {
  CUpdater updater;
  updater.m_hSession = nullptr;
  updater.m_release.m_hSession = nullptr;
  updater.RunUpdate(Wide(temp_.file("any.xml")));
  EXPECT_EQ(updater.m_strResult, u"01-01-00");
  EXPECT_EQ(log_.Lines(), std::vector<std::string>{"INF Http session is null"});
  EXPECT_TRUE(service_.AllRequests().empty());
}

// Everything current: planning succeeds and the dialog would be next. Without a display it
// cannot be shown, so nothing is executed and nothing reported.
TEST_F(RunTest, DialogThatCannotBeShownEndsTheRunQuietly) {
  // Empty DISPLAY and WAYLAND_DISPLAY leave no display, so the dialog cannot be shown.
  enginetest::ScopedEnv display("DISPLAY", "");
  enginetest::ScopedEnv wayland("WAYLAND_DISPLAY", "");
  // The file's bytes match the md5 in the configuration, and its delete operation would remove it.
  // The file still being there afterwards shows that no operation ran.
  testutil::WriteFileBytes(install_ + "/a.dll", "current");
  testutil::WriteFileBytes(
      temp_.file("current.xml"),
      ConfigXml("", "<File name=\"a.dll\" md5=\"" + enginetest::Md5Hex("current") + "\"/>",
                "<File name=\"a.dll\"><Operation target=\"desktop\">delete</Operation></File>"));
  CUpdater updater;
  updater.RunUpdate(Wide(temp_.file("current.xml")));
  EXPECT_TRUE(service_.AllRequests().empty());
  EXPECT_EQ(testutil::ReadFileBytes(install_ + "/a.dll"), "current");
  const auto lines = log_.Lines();
  ASSERT_FALSE(lines.empty());
  // Only the "ERR " prefix of the final log line is checked.
  EXPECT_EQ(lines.back().substr(0, 4), "ERR ");
}

}  // namespace
