// The real Velorin binary, copied into a temporary installation so that its log lands there,
// run against a loopback update-check service and mirrors.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine_test_support.h"
#include "platform/process.h"
#include "platform/sync.h"

namespace {

using enginetest::ConfigXml;
using enginetest::Md5Hex;
using testutil::Narrow;
using testutil::Wide;

class WholeRunTest : public ::testing::Test {
 protected:
  WholeRunTest()
      : install_(temp_.file("install")),
        config_("XDG_CONFIG_HOME", temp_.file("config")),
        runtime_("XDG_RUNTIME_DIR", temp_.file("runtime")),
        tmp_("TMPDIR", temp_.file("tmp")),
        checkUrl_("VELORIN_CHECK_URL", service_.Url(enginetest::LoopbackService::kServicePath)),
        display_("DISPLAY", ""),
        wayland_("WAYLAND_DISPLAY", "") {
    for (const std::string& folder : {install_, temp_.file("config"), temp_.file("runtime"),
                                      temp_.file("tmp")}) {
      std::filesystem::create_directories(folder);
    }
    std::filesystem::permissions(temp_.file("runtime"), std::filesystem::perms::owner_all);
    std::filesystem::copy_file(VELORIN_BINARY, install_ + "/Velorin");
    testutil::WriteFileBytes(install_ + "/Pallisto", kClient);
  }

  // Runs the copied updater with the caller's token and the extra text, and waits for it.
  void Run(const std::string& extra) {
    std::string commandLine = "\"" + install_ + "/Velorin\" " + VELORIN_TEST_TOKEN + extra;
    platform::ProcessId id = 0;
    ASSERT_TRUE(platform::StartProcess(Wide(commandLine), &id));
    platform::Process process;
    if (process.Open(id)) {
      ASSERT_EQ(process.Wait(60000), platform::kWaitObject0) << "the updater did not end";
    }
  }

  std::vector<std::string> Log() {
    std::vector<std::string> lines;
    for (const auto& line : testutil::ReadLogLines(install_ + "/Velorin.log")) {
      if (!line.empty()) lines.push_back(Narrow(testutil::LogMessage(line)));
    }
    return lines;
  }

  // What every request of this installation says before its result.
  std::string Query() {
    // The stored value's last line is the identifier (the lines before it give its type).
    std::string clientId =
        testutil::ReadFileBytes(temp_.file("config") + "/Orvanta/Pallisto/ClientSN");
    while (!clientId.empty() && clientId.back() == '\n') clientId.pop_back();
    clientId = clientId.substr(clientId.rfind('\n') + 1);
    return std::string(enginetest::LoopbackService::kServicePath) + "?schema=1&clientid=" +
           clientId;
  }

  static constexpr const char* kClient = "the installed client executable";
  testutil::TempDir temp_;
  std::string install_;
  enginetest::ScopedEnv config_;
  enginetest::ScopedEnv runtime_;
  enginetest::ScopedEnv tmp_;
  enginetest::LoopbackService service_;
  enginetest::ScopedEnv checkUrl_;
  enginetest::ScopedEnv display_;
  enginetest::ScopedEnv wayland_;
};

// A mirror that serves the wrong bytes: the run fails before the dialog, reports 02-03 with
// the file's name, and the installation keeps its old file.
TEST_F(WholeRunTest, LocalModeReportsAFailedDownload) {
  service_.Serve("/files/Pallisto", "a tampered client");
  const std::string config = temp_.file("update config.xml");
  testutil::WriteFileBytes(
      config, ConfigXml("<Server enable=\"true\">" + service_.Url("/files") + "</Server>",
                        "<File name=\"Pallisto\" version=\"3.2.0.0\" md5=\"" +
                            Md5Hex("the release's client") + "\"/>",
                        "<File name=\"Pallisto\"><Operation target=\"working\" "
                        "overwrite=\"true\">append</Operation></File>"));

  Run(" /xml \"" + config + "\"");

  EXPECT_EQ(Log(), (std::vector<std::string>{"Use local update config xml",
                                             "Successfully to parse update config",
                                             "File Pallisto need to update",
                                             "Failed to download file Pallisto"}));
  const auto requests = service_.ServiceRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].substr(0, Query().size()), Query());
  EXPECT_NE(requests[0].find("&img=-" + Md5Hex(kClient) + "&result=02-03-Pallisto"),
            std::string::npos)
      << requests[0];
  EXPECT_EQ(testutil::ReadFileBytes(install_ + "/Pallisto"), kClient);
}

TEST_F(WholeRunTest, ReleaseCheckWithoutReleaseSendsNothingMore) {
  service_.Serve(enginetest::LoopbackService::kServicePath,
                 "<UpdateCheck><NewRelease>false</NewRelease></UpdateCheck>");

  Run("");

  EXPECT_EQ(Log(), std::vector<std::string>{"There is no new release"});
  const auto requests = service_.ServiceRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].substr(0, Query().size()), Query());
  EXPECT_EQ(requests[0].find("&result="), std::string::npos);
}

}  // namespace
