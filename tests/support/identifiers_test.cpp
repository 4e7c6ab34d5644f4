/*
 * Tests the identifier helpers: RandomString's length and alphabet, the stored client serial
 * number, CreateTempFile, and how a Linux kernel release becomes a six-part OS version. The serial
 * number is checked across separate processes: the parent reruns this binary through std::system,
 * with a gtest filter that selects only ClientSNChild. XDG_CONFIG_HOME points at a temporary
 * folder and an environment variable names the output file. Without that variable the child test
 * skips itself, so it does nothing in a normal run.
 */
#include "support/identifiers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "platform/system_info.h"
#include "support/os_version.h"
#include "support/temp_file.h"
#include "support_lib/test_util.h"

namespace {

using testutil::Narrow;
using testutil::TempDir;

TEST(RandomString, LengthAndAlphabet) {
  for (bool lower : {false, true}) {
    SCOPED_TRACE(lower ? "lower case" : "capitals");
    std::set<char16_t> seen;
    for (int round = 0; round < 200; ++round) {
      const std::u16string text = RandomString(16, lower);
      ASSERT_EQ(text.size(), 16u);
      for (char16_t c : text) {
        const bool letter = lower ? (c >= u'a' && c <= u'z') : (c >= u'A' && c <= u'Z');
        // Each character must be a digit or a letter of the requested case.
        ASSERT_TRUE((c >= u'0' && c <= u'9') || letter) << static_cast<int>(c);
        seen.insert(c);
      }
    }
    // 36 is ten digits plus 26 letters.
    EXPECT_EQ(seen.size(), 36u);  // 3200 draws reach every character
  }
  // A length of zero gives an empty string.
  EXPECT_EQ(RandomString(0, false), u"");
}

// The child half of the persistence test: prints this run's identifier to a file.
TEST(ClientSNChild, WriteIdentifier) {
  const char* out = std::getenv("VELORIN_CLIENT_SN_OUT");
  if (out == nullptr) GTEST_SKIP() << "run by ClientSN.PersistsAcrossRuns";
  testutil::WriteFileBytes(out, Narrow(GetClientSN()));
}

TEST(ClientSN, PersistsAcrossRunsAndReplacesAValueOfAnotherType) {
  TempDir dir;
  // Each call starts a new process, so a value that matches across runs must have been stored and
  // read back. The paths are wrapped in single quotes for the shell.
  auto run = [&]() {
    const std::string command = "XDG_CONFIG_HOME='" + dir.file("config") +
                                "' VELORIN_CLIENT_SN_OUT='" + dir.file("sn") + "' '" +
                                testutil::SelfExecutable() +
                                "' --gtest_filter=ClientSNChild.* > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return testutil::ReadFileBytes(dir.file("sn"));
  };
  const std::string first = run();
  EXPECT_EQ(first.size(), 16u);
  EXPECT_EQ(run(), first);
  // The identifier is stored in a file under XDG_CONFIG_HOME that only the owner can read and
  // write.
  const std::string stored = dir.file("config/Orvanta/Pallisto/ClientSN");
  EXPECT_EQ(std::filesystem::status(stored).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // A value written in another form is not an identifier: a fresh one replaces it.
  testutil::WriteFileBytes(stored, "dword\n12");
  const std::string third = run();
  EXPECT_EQ(third.size(), 16u);
  // The unreadable stored value is replaced by a new identifier, which the next run then reads
  // back.
  EXPECT_NE(third, first);
  EXPECT_EQ(run(), third);
}

TEST(CreateTempFile, TwoCallsGiveTwoNewEmptyFiles) {
  TempDir dir;
  // CreateTempFile takes its folder from TMPDIR, as the parent-path check shows.
  setenv("TMPDIR", dir.path().c_str(), 1);
  const std::string a = Narrow(CreateTempFile());
  const std::string b = Narrow(CreateTempFile());
  unsetenv("TMPDIR");
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  for (const std::string& path : {a, b}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(dir.path()));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    // Each file is created empty in that folder, and its name ends in .TMP.
    EXPECT_EQ(path.substr(path.size() - 4), ".TMP");
  }
}

TEST(OsVersion, KernelReleaseMapsToSixNumbers) {
  struct Case {
    const char* release;
    const char* text;
  };
  // major, minor and build are the first three dotted numbers, with 0 for a missing one;
  // platformId is 100. The number after a dash becomes servicePackMajor only if it is numeric. For
  // example, 6.1.0-18-amd64 gives 18, while -rc1 and the WSL suffix give 0.
  const Case cases[] = {
      {"6.1.0-18-amd64", "6.1.0.100.18.0"},
      {"5.15.133.1-microsoft-standard-WSL2", "5.15.133.100.0.0"},
      {"6.8.0", "6.8.0.100.0.0"},
      {"4.19", "4.19.0.100.0.0"},
      {"6.5.0-rc1", "6.5.0.100.0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.release);
    platform::OsVersion v;
    ASSERT_TRUE(platform::OsVersionFromKernelRelease(c.release, v));
    EXPECT_EQ(std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
                  std::to_string(v.build) + "." + std::to_string(v.platformId) + "." +
                  std::to_string(v.servicePackMajor) + "." + std::to_string(v.servicePackMinor),
              c.text);
  }
  platform::OsVersion v;
  // A release that does not start with a number is rejected.
  EXPECT_FALSE(platform::OsVersionFromKernelRelease("linux", v));
  std::u16string text;
  ASSERT_TRUE(GetOSVersionString(text));
  // The string for the running kernel carries platformId 100.
  EXPECT_NE(Narrow(text).find(".100."), std::string::npos) << Narrow(text);
}

}  // namespace
