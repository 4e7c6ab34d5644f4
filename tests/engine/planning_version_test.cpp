// Planning of installed files whose digest differs from the release's: the version resource
// decides. The installed files are the PE fixture of the version tests with the file version
// of their fixed information rewritten, so each case's image differs from the release's bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/update_config_reader.h"
#include "engine/updater.h"
#include "engine_test_support.h"

namespace {

using enginetest::ConfigXml;
using enginetest::Md5Hex;
using testutil::Narrow;
using testutil::Wide;

std::string FixturePath(const char* name) {
  // The fixtures are found under the source folder named by VELORIN_TEST_SOURCE_DIR, which the run
  // must set.
  return std::string(std::getenv("VELORIN_TEST_SOURCE_DIR")) + "/tests/support/data/" + name;
}

// version32.exe with the file version major.minor.build.revision.
std::string ImageWithVersion(uint16_t major, uint16_t minor, uint16_t build, uint16_t revision) {
  std::string image = testutil::ReadFileBytes(FixturePath("version32.exe"));
  // The version fields are written at fixed offsets from where this 4-byte marker is found.
  const size_t fixed = image.find(std::string("\xBD\x04\xEF\xFE", 4));
  EXPECT_NE(fixed, std::string::npos);
  // Without the marker the expectation has already failed, and the image is returned unchanged.
  if (fixed == std::string::npos) return image;
  const uint16_t parts[4] = {minor, major, revision, build};  // MS then LS, little-endian
  // Each 16-bit part is stored low byte first at offsets 8 + 2i and 9 + 2i; for 1.40000.0.0, minor
  // 40000 = 0x9C40 goes in as 0x40, 0x9C at 8 and 9, and major 1 as 0x01, 0x00 at 10 and 11.
  for (size_t i = 0; i < 4; ++i) {
    image[fixed + 8 + 2 * i] = static_cast<char>(parts[i] & 0xFF);
    image[fixed + 9 + 2 * i] = static_cast<char>(parts[i] >> 8);
  }
  return image;
}

class PlanningByVersionTest : public ::testing::Test {
 protected:
  PlanningByVersionTest()
      : install_(temp_.file("install")),
        desktop_("XDG_DESKTOP_DIR", install_),
        tmp_("TMPDIR", temp_.file("tmp")) {
    std::filesystem::create_directories(install_);
    std::filesystem::create_directories(temp_.file("tmp"));
  }

  std::string Config(const std::string& version) const {
    // One enabled mirror, one a.dll entry with the given version and the release digest, and an
    // append to the desktop.
    return ConfigXml("<Server network_type=\"auto\" name=\"m\" enable=\"true\">" +
                         mirror_.Url("/files") + "</Server>\n",
                     "<File name=\"a.dll\" version=\"" + version + "\" md5=\"" + Md5Hex(kFresh) +
                         "\" updater=\"false\"/>\n",
                     "<File name=\"a.dll\"><Operation target=\"desktop\" overwrite=\"true\">"
                     "append</Operation></File>\n");
  }

  bool Plan(CUpdater& updater, const std::string& xml) {
    const std::string path = temp_.file("config.xml");
    testutil::WriteFileBytes(path, xml);
    EXPECT_TRUE(ReadDownloadServers(Wide(path), updater.m_config));
    EXPECT_TRUE(ReadUpdateFiles(Wide(path), updater.m_config));
    EXPECT_TRUE(ReadUpdateOperations(Wide(path), updater.m_config));
    return updater.PlanUpdate();
  }

  // Every installed image differs from these bytes, so the digest never decides and the version
  // always does.
  static inline const std::string kFresh = "the new release's bytes";

  testutil::TempDir temp_;
  std::string install_;
  enginetest::ScopedEnv desktop_;
  enginetest::ScopedEnv tmp_;
  enginetest::LoopbackService mirror_;
};

TEST_F(PlanningByVersionTest, DigestDiffersVersionDecides) {
  mirror_.Serve("/files/a.dll", kFresh);
  const std::string kept = "INF The version for local a.dll is higher than the file on update server";
  struct Case {
    const char* name;
    std::string installed;
    const char* configured;
    bool replaced;
  } cases[] = {
      {"higher in the last part", ImageWithVersion(1, 2, 3, 5), "1.2.3.4", false},
      // Parts compare as numbers: 10 is above 9 although "1" sorts below "9".
      {"higher by number, not by text", ImageWithVersion(10, 0, 0, 0), "9.9.9.9", false},
      {"higher than a shorter version", ImageWithVersion(1, 2, 0, 1), "1.2", false},
      // Parts above 32767 are still positive.
      {"higher in a part above 32767", ImageWithVersion(1, 40000, 0, 0), "1.39999.0.0", false},
      {"equal", ImageWithVersion(1, 2, 3, 4), "1.2.3.4", true},
      {"equal to a shorter version", ImageWithVersion(1, 2, 0, 0), "1.2", true},
      {"lower", ImageWithVersion(1, 2, 3, 3), "1.2.3.4", true},
      {"no version resource", testutil::ReadFileBytes(FixturePath("no_version.exe")), "0.0.0.1",
       true},
      {"not an image", testutil::ReadFileBytes(FixturePath("not_pe.txt")), "0.0.0.1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Checks the case's premise: if the digests matched, the version would not be consulted.
    ASSERT_NE(Md5Hex(c.installed), Md5Hex(kFresh));
    testutil::WriteFileBytes(install_ + "/a.dll", c.installed);
    // The log file is deleted before a new TestLog opens, so Lines covers only this case.
    std::filesystem::remove(temp_.file("Velorin.log"));
    enginetest::TestLog log(temp_.path());
    // Requests pile up across cases, so downloads are counted from here.
    const size_t requestsBefore = mirror_.AllRequests().size();

    CUpdater updater;
    ASSERT_TRUE(Plan(updater, Config(c.configured))) << Narrow(updater.m_strResult);
    const CUpdateConfig_UpdateFile& entry = *updater.m_config.files.front();

    EXPECT_EQ(entry.needUpdate, c.replaced);
    // A replaced file costs exactly one download, and a kept one costs none.
    EXPECT_EQ(mirror_.AllRequests().size() - requestsBefore, c.replaced ? 1u : 0u);
    if (c.replaced) {
      EXPECT_EQ(testutil::ReadFileBytes(Narrow(entry.downloadFile)), kFresh);
      EXPECT_EQ(log.Lines(), (std::vector<std::string>{"INF File a.dll need to update",
                                                       "INF Successfully to download file a.dll"}));
    } else {
      EXPECT_TRUE(entry.downloadFile.empty());
      EXPECT_EQ(log.Lines(), std::vector<std::string>{kept});
    }
    // Planning only decides; the installed file is untouched either way.
    EXPECT_EQ(testutil::ReadFileBytes(install_ + "/a.dll"), c.installed);
    // Keeping the installed file also counts as success, with the same result code.
    EXPECT_EQ(updater.m_strResult, u"00-00-00");
  }
}

}  // namespace
