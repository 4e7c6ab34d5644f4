// Whole updates as a user sees them: the real Velorin binary in a temporary installation, the
// client (the stub program, installed as Pallisto) running with its window, the update
// dialog on a private X server, the button pressed with xdotool, loopback mirrors that also
// stand for the update-check service receiving the report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "engine_test_support.h"
#include "platform/process.h"
#include "platform/sync.h"
#include "support_lib/xvfb_environment.h"

namespace {

using enginetest::ConfigXml;
using enginetest::Md5Hex;
using enginetest::ScopedEnv;
using testutil::Narrow;
using testutil::Shell;
using testutil::Wide;

const auto* const kXvfb = ::testing::AddGlobalTestEnvironment(new testutil::XvfbEnvironment);

// Generous: planning, a 600 ms pause per step and the three-second countdown, on a machine
// that may be busy building.
constexpr uint32_t kRunTimeoutMs = 180000;

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The processes whose executable is called Pallisto.
// The clients running from the given installation. Other tests (and other programs) may run
// a "Pallisto" of their own at the same time, so the executable's folder is checked too.
std::vector<platform::ProcessId> RunningClients(const std::string& installation) {
  std::vector<platform::ProcessEntry> processes;
  std::vector<platform::ProcessId> ids;
  if (!platform::ListProcesses(processes)) return ids;
  for (const auto& process : processes) {
    if (process.exeFile != u"Pallisto") continue;
    std::error_code error;
    const std::string exe =
        std::filesystem::read_symlink("/proc/" + std::to_string(process.id) + "/exe", error)
            .string();
    if (!error && exe.starts_with(installation + "/")) ids.push_back(process.id);
  }
  return ids;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

class DialogRunTest : public ::testing::Test {
 protected:
  DialogRunTest()
      : install_(temp_.file("install")),
        config_("XDG_CONFIG_HOME", temp_.file("config")),
        runtime_("XDG_RUNTIME_DIR", temp_.file("runtime")),
        tmp_("TMPDIR", temp_.file("tmp")),
        checkUrl_("VELORIN_CHECK_URL", service_.Url(enginetest::LoopbackService::kServicePath)),
        trace_("PALLISTO_STUB_TRACE", temp_.file("client trace.txt")),
        wayland_("WAYLAND_DISPLAY", ""),
        backend_("GDK_BACKEND", "x11") {
    for (const std::string& folder :
         {install_, temp_.file("config"), temp_.file("runtime"), temp_.file("tmp")}) {
      std::filesystem::create_directories(folder);
    }
    std::filesystem::permissions(temp_.file("runtime"), std::filesystem::perms::owner_all);
    std::filesystem::copy_file(VELORIN_BINARY, install_ + "/Velorin");
    std::filesystem::copy_file(PALLISTO_STUB_BINARY, install_ + "/Pallisto");
    testutil::WriteFileBytes(install_ + "/readme.txt", "read me, release 3.1.0");

    // The release: a client that still runs but differs in bytes, a new data file and a new
    // readme, on both mirrors.
    newClient_ = testutil::ReadFileBytes(PALLISTO_STUB_BINARY) + "\npallisto-stub-label=3.2.0\n";
    for (enginetest::LoopbackService* mirror : {&service_, &mirror2_}) {
      mirror->Serve("/files/Pallisto", newClient_);
      mirror->Serve("/files/lessons.dat", kLessons);
      mirror->Serve("/files/readme.txt", kReadme);
    }
  }

  ~DialogRunTest() override {
    if (updater_.IsOpen() && updater_.Wait(0) == platform::kWaitTimeout) {
      updater_.Terminate(1);
      updater_.Wait(5000);
    }
    for (const platform::ProcessId id : RunningClients(install_)) {
      platform::Process client;
      if (client.Open(id)) {
        client.Terminate(1);
        client.Wait(5000);
      }
    }
  }

  // Starts the installed client and waits until its window is up, so that the update finds
  // it by its window.
  platform::ProcessId StartClient() {
    platform::ProcessId id = 0;
    EXPECT_TRUE(platform::StartProcess(Wide("\"" + install_ + "/Pallisto\""), &id));
    const std::string window =
        Shell("timeout 60 xdotool search --sync --pid " + std::to_string(id) + " 2>/dev/null");
    EXPECT_FALSE(window.empty()) << "the client shows no window";
    return id;
  }

  // The configuration: the three files of the release on both mirrors, and the operations.
  std::string WriteConfig(const std::string& operations) {
    const std::string config = temp_.file("update config.xml");
    testutil::WriteFileBytes(
        config,
        ConfigXml("<Server enable=\"true\">" + service_.Url("/files") + "</Server>\n" +
                      "<Server enable=\"true\">" + mirror2_.Url("/files") + "</Server>\n",
                  "<File name=\"Pallisto\" version=\"3.2.0.0\" md5=\"" + Md5Hex(newClient_) +
                      "\"/>\n<File name=\"lessons.dat\" version=\"3.2.0.0\" md5=\"" +
                      Md5Hex(kLessons) +
                      "\"/>\n<File name=\"readme.txt\" version=\"3.2.0.0\" md5=\"" +
                      Md5Hex(kReadme) + "\"/>\n",
                  operations));
    return config;
  }

  // Runs the copied updater in local mode, presses the dialog's button once the dialog is
  // shown, and waits until the updater has ended (after its countdown).
  void RunThroughDialog(const std::string& config) {
    const std::string commandLine =
        "\"" + install_ + "/Velorin\" " + VELORIN_TEST_TOKEN + " /xml \"" + config + "\"";
    platform::ProcessId id = 0;
    ASSERT_TRUE(platform::StartProcess(Wide(commandLine), &id));
    updater_.Close();
    ASSERT_TRUE(updater_.Open(id));
    // The dialog comes after planning; a run that fails before it ends without one.
    std::string dialog;
    WaitFor(
        [&] {
          dialog = Shell("xdotool search --onlyvisible --pid " + std::to_string(id) +
                         " 2>/dev/null | head -n 1");
          return !dialog.empty() || updater_.Wait(0) != platform::kWaitTimeout;
        },
        std::chrono::seconds(120));
    ASSERT_FALSE(dialog.empty()) << "no dialog; log:\n" << testing::PrintToString(Log());
    EXPECT_EQ(Shell("xdotool getwindowname " + dialog), "自动更新");
    Shell("xdotool windowfocus --sync " + dialog + " key Return");
    ASSERT_EQ(updater_.Wait(kRunTimeoutMs), platform::kWaitObject0) << "the updater did not end";
  }

  std::vector<std::string> Log() {
    std::vector<std::string> lines;
    for (const auto& line : testutil::ReadLogLines(install_ + "/Velorin.log")) {
      if (!line.empty()) lines.push_back(Narrow(testutil::LogMessage(line)));
    }
    return lines;
  }

  std::vector<std::string> Trace() {
    return SplitLines(testutil::ReadFileBytes(temp_.file("client trace.txt")));
  }

  static bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  static constexpr const char* kLessons = "lessons of release 3.2.0";
  static constexpr const char* kReadme = "read me, release 3.2.0";
  testutil::TempDir temp_;
  std::string install_;
  ScopedEnv config_;
  ScopedEnv runtime_;
  ScopedEnv tmp_;
  enginetest::LoopbackService service_;
  enginetest::LoopbackService mirror2_;
  ScopedEnv checkUrl_;
  ScopedEnv trace_;
  ScopedEnv wayland_;
  ScopedEnv backend_;
  std::string newClient_;
  platform::Process updater_;
};

constexpr const char* kStopClient =
    "<Process name=\"Pallisto\" file=\"Pallisto\">"
    "<Operation method=\"closewindow\">stop</Operation></Process>\n";
constexpr const char* kReplaceClientAndData =
    "<File name=\"Pallisto\"><Operation target=\"working\" overwrite=\"true\">append</Operation>"
    "</File>\n<File name=\"lessons.dat\"><Operation target=\"working\" overwrite=\"true\">append"
    "</Operation></File>\n";

TEST_F(DialogRunTest, UpdateReplacesFilesAndRestartsTheClient) {
  const platform::ProcessId oldClient = StartClient();
  const std::string config = WriteConfig(
      std::string(kStopClient) + kReplaceClientAndData +
      "<File name=\"readme.txt\"><Operation target=\"working\" overwrite=\"true\">append"
      "</Operation></File>\n"
      "<Process name=\"Pallisto\" file=\"Pallisto\">"
      "<Operation method=\"createprocess\">start</Operation></Process>\n");

  RunThroughDialog(config);

  // Compared as a flag: a failure must not print the whole executable.
  EXPECT_TRUE(testutil::ReadFileBytes(install_ + "/Pallisto") == newClient_)
      << "client not replaced; log:\n"
      << testing::PrintToString(Log());
  EXPECT_EQ(testutil::ReadFileBytes(install_ + "/lessons.dat"), kLessons);
  EXPECT_EQ(testutil::ReadFileBytes(install_ + "/readme.txt"), kReadme);
  for (const auto& entry : std::filesystem::directory_iterator(install_)) {
    EXPECT_NE(entry.path().extension(), ".bak") << entry.path();
  }

  // The old client was asked to close (it traced its clean end) and the new one runs.
  ASSERT_TRUE(WaitFor([&] { return Trace().size() >= 3; }, std::chrono::seconds(60)))
      << testing::PrintToString(Trace());
  const std::vector<std::string> trace = Trace();
  EXPECT_EQ(trace[0], "started 3.1.0 pid " + std::to_string(oldClient));
  EXPECT_EQ(trace[1], "closed 3.1.0 pid " + std::to_string(oldClient));
  ASSERT_EQ(trace[2].rfind("started 3.2.0 pid ", 0), 0u) << trace[2];
  const auto newClient =
      static_cast<platform::ProcessId>(std::stoul(trace[2].substr(trace[2].rfind(' ') + 1)));
  EXPECT_EQ(RunningClients(install_), std::vector<platform::ProcessId>{newClient})
      << testing::PrintToString(Trace());
  EXPECT_TRUE(testutil::ReadFileBytes("/proc/" + std::to_string(newClient) + "/exe") == newClient_)
      << "the running client is not the new release";

  const auto requests = service_.ServiceRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].ends_with("&result=00-00-00")) << requests[0];

  const std::vector<std::string> log = Log();
  for (const std::string& line : std::vector<std::string>{
           "Use local update config xml", "Successfully to parse update config",
           "File Pallisto need to update", "File lessons.dat need to update",
           "Begin to stop process Pallisto by StopProcess_CloseWindow",
           "Process id of Pallisto is " + std::to_string(oldClient),
           "Process Pallisto has been stopped", "Begin to start process Pallisto",
           "Process Pallisto has been successfully started", "Update has finished successfully"}) {
    EXPECT_TRUE(Contains(log, line)) << line;
  }
  // The window was closed, never forced.
  EXPECT_FALSE(Contains(log, "Time is out when wait process Pallisto end, Call TerminateProcess"));
  EXPECT_EQ(log.back(), "Update has finished successfully") << testing::PrintToString(log);
}

// A step fails after earlier ones changed the installation: every change is undone, the
// report carries the failed step's code.
TEST_F(DialogRunTest, FailedStepRollsBackToIdenticalInstallation) {
  struct Case {
    const char* name;
    const char* failingStep;
    const char* code;
  };
  for (const Case& c :
       {Case{"append over a file that must not be overwritten",
             "<File name=\"readme.txt\"><Operation target=\"working\" overwrite=\"false\">"
             "append</Operation></File>\n",
             "03-03-1-readme.txt"},
        Case{"start of a missing program",
             "<File name=\"readme.txt\"><Operation target=\"working\" overwrite=\"true\">"
             "append</Operation></File>\n"
             "<Process name=\"Launcher\" file=\"NoSuchLauncher\">"
             "<Operation method=\"createprocess\">start</Operation></Process>\n",
             "03-03-2-Launcher"}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(install_ + "/Velorin.log");
    std::filesystem::remove(temp_.file("client trace.txt"));
    const size_t reportsBefore = service_.ServiceRequests().size();
    const platform::ProcessId client = StartClient();
    const auto before = enginetest::Snapshot(install_);

    RunThroughDialog(WriteConfig(std::string(kStopClient) + kReplaceClientAndData + c.failingStep));

    auto after = enginetest::Snapshot(install_);
    after.erase("Velorin.log");
    EXPECT_TRUE(after == before) << "the installation differs after the rollback";

    const auto requests = service_.ServiceRequests();
    ASSERT_EQ(requests.size(), reportsBefore + 1);
    EXPECT_TRUE(requests.back().ends_with(std::string("&result=") + c.code)) << requests.back();

    const std::vector<std::string> log = Log();
    EXPECT_EQ(log.back(), "Update has finished with error") << testing::PrintToString(log);
    EXPECT_TRUE(Contains(log, "Process id of Pallisto is " + std::to_string(client)));
    // A stopped client stays stopped: only a start step of the configuration starts it.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"started 3.1.0 pid " + std::to_string(client),
                                                 "closed 3.1.0 pid " + std::to_string(client)}));
    EXPECT_TRUE(RunningClients(install_).empty());
  }
}

}  // namespace
