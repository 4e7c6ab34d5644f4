// The rights a downloaded file takes when it is moved into an installation.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/fs.h"
#include "support_lib/test_util.h"

namespace {

// Keeps the set-id and sticky bits (mask 07777), so a test can see set-id bits being dropped. A
// failed stat is reported and returns 0 from the zeroed struct.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(InstalledFileAccess, TakesTheReplacedFilesRightsOrThoseOfANewFile) {
  // Fixes the umask at 022 for the cases and restores the caller's mask at the end.
  const mode_t mask = umask(022);
  struct Case {
    const char* name;
    const char* bytes;
    int previousMode;  // -1: no previous file
    mode_t expected;
  };
  for (const Case& c :
       {Case{"program replacing a program",
             "\x7f"
             "ELF....",
             0750, 0750},
        Case{"data replacing read-only data", "data", 0440, 0440},
        Case{"set-id bits are not handed on",
             "\x7f"
             "ELF....",
             04755, 0755},
        Case{"new program",
             "\x7f"
             "ELF....",
             -1, 0755},
        Case{"new script", "#!/bin/sh\n", -1, 0755}, Case{"new data file", "lessons", -1, 0644}}) {
    SCOPED_TRACE(c.name);
    testutil::TempDir dir;
    // A downloaded copy starts private to the user.
    const std::string file = dir.file("installed");
    testutil::WriteFileBytes(file, c.bytes);
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    std::string previous;
    // Without a previous file the path stays empty, which SetInstalledFileAccess takes as no
    // replaced file.
    if (c.previousMode >= 0) {
      previous = dir.file("installed_AB12.bak");
      testutil::WriteFileBytes(previous, "old");
      ASSERT_EQ(chmod(previous.c_str(), static_cast<mode_t>(c.previousMode)), 0);
    }
    EXPECT_TRUE(platform::SetInstalledFileAccess(testutil::Wide(file), testutil::Wide(previous)));
    // With a previous file, its mode carries over without the set-id bits: 04755 becomes 0755.
    // Without one, the case names show content decides: program or script gets 0755, data gets
    // 0644.
    EXPECT_EQ(ModeOf(file), c.expected);
  }
  umask(mask);
}

TEST(InstalledFileAccess, FailsForAMissingFile) {
  testutil::TempDir dir;
  // A missing file fails, and an empty path stands for no previous file.
  EXPECT_FALSE(platform::SetInstalledFileAccess(testutil::Wide(dir.file("none")), u""));
}

}  // namespace
