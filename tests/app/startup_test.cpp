// Runs the real updater, copied into a temporary folder so that its log and its neighbours are
// the test's own, with the session's runtime folder pointed at that folder too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/instance_marker.h"
#include "support_lib/test_util.h"

namespace {

namespace fs = std::filesystem;
using testutil::PathExists;
using testutil::TempDir;

constexpr char kMarker[] = "FE90C85B-7ECC-4024-9E3F-C20D1F9687CD";

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(VELORIN_BINARY, dir_.file("Velorin"));
    setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
  }
  void TearDown() override { unsetenv("XDG_RUNTIME_DIR"); }

  // Runs the program under the given name with the given arguments; its exit status.
  int Run(const std::string& name, const std::string& arguments) {
    if (name != "Velorin") fs::copy_file(dir_.file("Velorin"), dir_.file(name));
    const std::string command = "'" + dir_.file(name) + "' " + arguments;
    return std::system(command.c_str());
  }

  void Touch(const std::string& name) { testutil::WriteFileBytes(dir_.file(name), ""); }

  TempDir dir_;
  const std::string token_ = VELORIN_TEST_TOKEN;
};

TEST_F(Startup, SecondInstanceEndsWithoutTouchingTheLog) {
  Touch("Velorin_ABCDE");
  platform::InstanceMarker first;
  ASSERT_EQ(first.Create(testutil::Wide(kMarker)), platform::InstanceMarker::Result::Created);
  EXPECT_EQ(Run("Velorin", token_), 0);
  EXPECT_FALSE(PathExists(dir_.file("Velorin.log")));
  EXPECT_TRUE(PathExists(dir_.file("Velorin_ABCDE")));

  first.Close();
  EXPECT_EQ(Run("Velorin", token_ + " /xml \"" + dir_.file("none.xml") + "\""), 0);
  EXPECT_TRUE(PathExists(dir_.file("Velorin.log")));
  EXPECT_FALSE(PathExists(dir_.file("Velorin_ABCDE")));
  // The marker went with the process.
  EXPECT_EQ(first.Create(testutil::Wide(kMarker)), platform::InstanceMarker::Result::Created);
}

// A shell removes the quotes a caller writes around the path; the switch must still be seen,
// with or without spaces in the path.
TEST_F(Startup, LocalConfigurationPathArrivesThroughTheShell) {
  for (const std::string name : {"update.xml", "my update.xml"}) {
    SCOPED_TRACE(name);
    fs::remove(dir_.file("Velorin.log"));
    ASSERT_EQ(Run("Velorin", token_ + " /xml '" + dir_.file(name) + "'"), 0);
    const auto lines = testutil::ReadLogLines(dir_.file("Velorin.log"));
    ASSERT_GE(lines.size(), 1u);
    EXPECT_EQ(testutil::Narrow(testutil::LogMessage(lines[0])), "Use local update config xml");
  }
}

TEST_F(Startup, DeletesOnlyStaleCopies) {
  struct Case {
    const char* name;
    bool deleted;
  };
  const Case cases[] = {
      {"Velorin_ABCDE", true},     {"Velorin_12345", true},   {"velorin_7K2QX", true},
      {"Velorin_abcde", false},    {"Velorin_ABCD", false},   {"Velorin_ABCDEF", false},
      {"Velorin_AB_CD", false},    {"Velorin_ABCDE.exe", false}, {"Other_ABCDE", false},
  };
  for (const Case& c : cases) Touch(c.name);
  fs::create_directory(dir_.file("Velorin_QWERT"));
  ASSERT_EQ(Run("Velorin", token_), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PathExists(dir_.file(c.name)), !c.deleted);
  }
  EXPECT_TRUE(fs::is_directory(dir_.file("Velorin_QWERT")));
  EXPECT_TRUE(PathExists(dir_.file("Velorin")));
}

TEST_F(Startup, WithoutTokenNothingRunsButARunningCopyStillRemovesItself) {
  Touch("Velorin_ABCDE");
  EXPECT_EQ(Run("Velorin", "/xml \"x.xml\""), 0);
  EXPECT_EQ(Run("Velorin_7K2QX", ""), 0);
  EXPECT_FALSE(PathExists(dir_.file("Velorin_7K2QX")));
  EXPECT_TRUE(PathExists(dir_.file("Velorin")));
  EXPECT_TRUE(PathExists(dir_.file("Velorin_ABCDE")));
  EXPECT_FALSE(PathExists(dir_.file("Velorin.log")));
  EXPECT_FALSE(PathExists(dir_.file(std::string(kMarker) + ".lock")));
}

}  // namespace
