// Planning against a temporary installation (the desktop folder kind, pointed at it through
// XDG_DESKTOP_DIR) and mirrors on loopback, with the configuration read from a real file.
#include <gtest/gtest.h>

#include <filesystem>

#include "config/update_config_reader.h"
#include "engine/updater.h"
#include "engine_test_support.h"

namespace {

using enginetest::ConfigXml;
using enginetest::Md5Hex;
using testutil::Narrow;
using testutil::Wide;

// The base URL of a loopback server that has gone away: connecting is refused at once.
std::string DeadServerUrl() {
  // The server is destroyed when the function returns, so its port then refuses connections; the
  // URL is taken while it still runs.
  enginetest::LoopbackService gone;
  return gone.Url("");
}

std::string Server(const std::string& url, bool enabled = true) {
  // One Server element, enabled unless told otherwise, with the URL as its text.
  return "<Server network_type=\"auto\" name=\"m\" enable=\"" +
         std::string(enabled ? "true" : "false") + "\">" + url + "</Server>\n";
}

std::string File(const std::string& name, const std::string& md5, bool updater = false) {
  return "<File name=\"" + name + "\" version=\"1.0.0.1\" md5=\"" + md5 + "\" updater=\"" +
         (updater ? "true" : "false") + "\"/>\n";
}

std::string FileOp(const std::string& name) {
  // Each operation appends its file to the desktop folder with overwrite allowed.
  return "<File name=\"" + name +
         "\"><Operation target=\"desktop\" overwrite=\"true\">append</Operation></File>\n";
}

class PlanningTest : public ::testing::Test {
 protected:
  // TMPDIR points at a folder in the temporary directory, where the tests expect downloads to
  // land.
  PlanningTest()
      : install_(temp_.file("install")),
        desktop_("XDG_DESKTOP_DIR", install_),
        tmp_("TMPDIR", temp_.file("tmp")),
        log_(temp_.path()) {
    std::filesystem::create_directories(install_);
    std::filesystem::create_directories(temp_.file("tmp"));
  }

  // Reads the configuration into the updater and plans.
  bool Plan(CUpdater& updater, const std::string& xml) {
    // All three sections are read from the same file before planning; a failed read fails the
    // test, but planning still runs.
    const std::string path = temp_.file("config.xml");
    testutil::WriteFileBytes(path, xml);
    EXPECT_TRUE(ReadDownloadServers(Wide(path), updater.m_config));
    EXPECT_TRUE(ReadUpdateFiles(Wide(path), updater.m_config));
    EXPECT_TRUE(ReadUpdateOperations(Wide(path), updater.m_config));
    return updater.PlanUpdate();
  }

  const CUpdateConfig_UpdateFile& Entry(CUpdater& updater, size_t index) {
    // Files keep the order of the File elements, so index 0 is the first of them.
    auto it = updater.m_config.files.begin();
    std::advance(it, index);
    return **it;
  }

  testutil::TempDir temp_;
  std::string install_;
  enginetest::ScopedEnv desktop_;
  enginetest::ScopedEnv tmp_;
  enginetest::LoopbackService mirror_;
  enginetest::TestLog log_;
};

const std::string kFresh = "the new release's bytes";

TEST_F(PlanningTest, DecidesFileByFile) {
  const std::string freshMd5 = Md5Hex(kFresh);
  mirror_.Serve("/files/a.dll", kFresh);
  // The space is served percent-encoded, and the configured backslash becomes a slash in the URL.
  mirror_.Serve("/files/sub/x%20y.dat", kFresh);
  // same.dll already matches the release digest, a.dll differs, sub\x y.dat is absent but its
  // folder exists, and Velorin is absent.
  testutil::WriteFileBytes(install_ + "/same.dll", kFresh);
  testutil::WriteFileBytes(install_ + "/a.dll", "an older build");
  std::filesystem::create_directories(install_ + "/sub");
  CUpdater updater;
  const std::string xml = ConfigXml(
      Server(mirror_.Url("/files") + "/"),
      File("same.dll", freshMd5) + File("a.dll", freshMd5) + File("sub\\x y.dat", freshMd5) +
          File("Velorin", "0000", /*updater=*/true),
      FileOp("same.dll") + FileOp("a.dll") + FileOp("sub\\x y.dat") + FileOp("Velorin"));

  ASSERT_TRUE(Plan(updater, xml)) << Narrow(updater.m_strResult);

  struct Expect {
    bool needUpdate;
    bool downloaded;
  } expected[] = {{false, false}, {true, true}, {true, true}, {true, false}};
  for (size_t i = 0; i < std::size(expected); ++i) {
    const auto& entry = Entry(updater, i);
    SCOPED_TRACE(Narrow(entry.name));
    EXPECT_EQ(entry.needUpdate, expected[i].needUpdate);
    EXPECT_EQ(!entry.downloadFile.empty(), expected[i].downloaded);
    if (expected[i].downloaded) {
      EXPECT_EQ(testutil::ReadFileBytes(Narrow(entry.downloadFile)), kFresh);
      // rfind from position 0 checks that the download path starts with the TMPDIR folder.
      EXPECT_EQ(Narrow(entry.downloadFile).rfind(temp_.file("tmp"), 0), 0u);
    }
  }
  // The updater's own file is skipped although it is missing, and the trailing slash of the
  // server's URL does not double.
  EXPECT_EQ(mirror_.AllRequests(),
            (std::vector<std::string>{"/files/a.dll", "/files/sub/x%20y.dat"}));
  EXPECT_EQ(log_.Lines(),
            (std::vector<std::string>{"INF Local same.dll is same with the file on update server",
                                      "INF File a.dll need to update",
                                      "INF Successfully to download file a.dll",
                                      "INF File sub\\x y.dat need to update",
                                      "INF Successfully to download file sub\\x y.dat"}));
  EXPECT_EQ(updater.m_strResult, u"00-00-00");
}

TEST_F(PlanningTest, ThirdMirrorWinsWhenTheFirstTwoAreUnreachable) {
  mirror_.Serve("/third/a.dll", kFresh);
  const std::string dead = DeadServerUrl();
  CUpdater updater;
  // Mirrors are tried in order; the first two refuse connections, so the third supplies the file.
  ASSERT_TRUE(Plan(updater, ConfigXml(Server(dead + "/first") + Server(dead + "/second") +
                                          Server(mirror_.Url("/third")),
                                      File("a.dll", Md5Hex(kFresh)), FileOp("a.dll"))));
  EXPECT_EQ(testutil::ReadFileBytes(Narrow(Entry(updater, 0).downloadFile)), kFresh);
}

// Every way planning fails: the code names the file, one ERR line says why, later files are
// not looked at, and no copy is recorded for installation.
TEST_F(PlanningTest, FailuresSetTheirCode) {
  const std::string dead = DeadServerUrl();
  mirror_.Serve("/files/a.dll", kFresh);
  mirror_.Serve("/evil/a.dll", "not the release's bytes");
  mirror_.ServeStatus("/gone/a.dll", 404);
  const std::string md5 = Md5Hex(kFresh);
  // Every case plans a.dll first and b.dll second, and only a.dll's inputs vary, so b.dll shows
  // whether planning went on after the failure.
  struct Case {
    const char* name;
    std::string servers;
    std::string operations;
    const char16_t* code;
    const char* log;
  } cases[] = {
      {"no target folder", Server(mirror_.Url("/files")), "", u"02-01-a.dll",
       "ERR Cann't get the target directory for file a.dll"},
      {"no enabled server", Server(mirror_.Url("/files"), false), FileOp("a.dll"),
       u"02-02-a.dll", "ERR There is no avaliable source server"},
      {"every mirror fails", Server(dead) + Server(mirror_.Url("/gone")), FileOp("a.dll"),
       u"02-03-a.dll", "ERR Failed to download file a.dll"},
      {"wrong bytes", Server(mirror_.Url("/evil")), FileOp("a.dll"), u"02-03-a.dll",
       "ERR Failed to download file a.dll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts a new log file, so Lines returns only this case's lines.
    std::filesystem::remove(temp_.file("Velorin.log"));
    enginetest::TestLog log(temp_.path());
    CUpdater updater;
    const std::string xml =
        ConfigXml(c.servers, File("a.dll", md5) + File("b.dll", md5), c.operations + FileOp("b.dll"));
    EXPECT_FALSE(Plan(updater, xml));
    EXPECT_EQ(updater.m_strResult, c.code);
    // Even in the wrong-bytes case, where a download did arrive, no path is kept for a.dll.
    EXPECT_TRUE(Entry(updater, 0).downloadFile.empty());
    const auto lines = log.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.log);
    EXPECT_EQ(Entry(updater, 1).needUpdate, true);
    // Planning writes nothing into the installation in any case.
    EXPECT_TRUE(enginetest::Snapshot(install_).empty());
  }
}

TEST_F(PlanningTest, NoFilesPlansNothing) {
  CUpdater updater;
  // An empty files section plans successfully without contacting the mirror.
  EXPECT_TRUE(Plan(updater, ConfigXml(Server(mirror_.Url("/files")), "", "")));
  EXPECT_TRUE(mirror_.AllRequests().empty());
}

}  // namespace
