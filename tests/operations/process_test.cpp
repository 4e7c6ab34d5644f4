/*
 * Tests the platform's process facility (command-line splitting, listing, waiting and terminating)
 * and the process step CUpdateOperation_Process, which starts or stops processes as its config
 * says. Child processes are copies of the test binary playing roles from child_process. Each
 * fixture test gets a fresh executable name, so listing by name finds only its own children, and
 * Children ends any leftovers. Results are read from the process list, from marker and report
 * files the children write, and from exact log lines captured by LogCapture.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "operations/child_process.h"
#include "config/update_config_operation_process.h"
#include "operations/log_capture.h"
#include "operations/update_operation_process.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/sync.h"
#include "support/system_helpers.h"
#include "support_lib/test_util.h"

namespace {

using testutil::Wide;

// ---- The platform's process facility -------------------------------------------------------

TEST(SplitCommandLine, FollowsTheWindowsQuotingRules) {
  struct Case {
    const char* name;
    std::u16string line;
    std::vector<std::u16string> arguments;
  };
  // Backslashes are literal unless a quote follows: 2n backslashes then a quote give n backslashes
  // and toggle quoting, while 2n+1 give n backslashes and a literal quote. In the program name
  // they stay literal, so a quote after a backslash still closes it. A line holding only blanks
  // gives no arguments at all.
  const Case cases[] = {
      {"bare program", u"prog", {u"prog"}},
      {"quoted program with blanks", u"\"/a b/prog\" x", {u"/a b/prog", u"x"}},
      {"program name keeps backslashes", u"\"C:\\dir\\\" x", {u"C:\\dir\\", u"x"}},
      {"blank runs separate", u"p  a\t\tb ", {u"p", u"a", u"b"}},
      {"quotes group and vanish", u"p \"a b\"c", {u"p", u"a bc"}},
      {"empty quoted argument", u"p \"\" x", {u"p", u"", u"x"}},
      {"escaped quote", u"p a\\\"b", {u"p", u"a\"b"}},
      {"even backslashes before quote", u"p a\\\\\"b c\"", {u"p", u"a\\b c"}},
      {"odd backslashes before quote", u"p a\\\\\\\"b", {u"p", u"a\\\"b"}},
      {"backslashes alone are literal", u"p a\\\\b\\", {u"p", u"a\\\\b\\"}},
      {"doubled quote inside quotes", u"p \"a\"\"b\"", {u"p", u"a\"b"}},
      {"unterminated quote runs to the end", u"p \"a b", {u"p", u"a b"}},
      {"shell characters mean nothing", u"p $(x) ;|&", {u"p", u"$(x)", u";|&"}},
      {"empty line", u"   ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::SplitCommandLine(c.line), c.arguments);
  }
}

TEST(ProcessFacility, ListsWaitsForAndEndsAChild) {
  testutil::TempDir dir;
  // A unique name keeps the lookup by name from matching children of other tests or binaries.
  const std::string name = childproc::UniqueName("Pallisto_");
  const std::string exe = childproc::CopySelf(dir, name);
  childproc::Children children;
  const platform::ProcessId id = children.Start(exe, "wait");
  ASSERT_NE(id, 0u);

  // Exactly this child is listed under the name.
  EXPECT_EQ(childproc::ProcessesNamed(name), std::vector<platform::ProcessId>{id});

  platform::Process process;
  ASSERT_TRUE(process.Open(id));
  // A "wait" child sleeps for minutes, so a 50 ms wait must time out.
  EXPECT_EQ(process.Wait(50), platform::kWaitTimeout);
  EXPECT_TRUE(process.Terminate(501));
  EXPECT_EQ(process.Wait(5000), platform::kWaitObject0);
  // Ended but not yet collected by us, its parent: no longer listed.
  EXPECT_TRUE(childproc::ProcessesNamed(name).empty());
}

// Opening fails for id 0 and for a large id no process has; afterwards nothing is open, and Wait
// reports kWaitFailed, not a timeout.
TEST(ProcessFacility, OpeningAProcessThatDoesNotExistFails) {
  platform::Process process;
  EXPECT_FALSE(process.Open(0));
  EXPECT_FALSE(process.Open(0x7FFFFFF0u));
  EXPECT_FALSE(process.IsOpen());
  EXPECT_EQ(process.Wait(0), platform::kWaitFailed);
}

// ---- The process step ----------------------------------------------------------------------

class ProcessStepTest : public testing::Test {
 protected:
  // Sets only operation, method and name; other fields keep whatever a previous case left.
  CUpdateConfig_Operation_Process& Configure(ProcessOperation operation, ProcessMethod method,
                                             const std::string& name) {
    config.operation = operation;
    config.method = method;
    config.name = Wide(name);
    return config;
  }

  testutil::TempDir dir;
  LogCapture log;
  childproc::Children children;
  CUpdateConfig_Operation_Process config;
  // The ".exe" suffix lets a test strip exactly four characters to get the bare name.
  const std::string exeName = childproc::UniqueName("Pallisto_") + ".exe";
};

TEST_F(ProcessStepTest, StoppingANameNoProcessHasSucceedsAtOnce) {
  for (const auto& [method, label] : {std::pair{ProcessMethod::CloseWindow, u"CloseWindow"},
                                      std::pair{ProcessMethod::TerminateProcess, u"TerminateProcess"}}) {
    SCOPED_TRACE(testutil::Narrow(label));
    // Each pass reopens the log into its own folder, so each pass sees only its own two lines.
    LogCapture methodLog;
    Configure(ProcessOperation::Stop, method, exeName);
    CUpdateOperation_Process step(&config);
    EXPECT_TRUE(step.Execute());
    const std::u16string name = Wide(exeName);
    EXPECT_EQ(methodLog.Lines(),
              (std::vector<std::u16string>{
                  u"INF Begin to stop process " + name + u" by StopProcess_" + label,
                  u"INF Process " + name + u" has been stopped"}));
  }
}

TEST_F(ProcessStepTest, TerminateEndsEveryProcessWhoseFileNameMatchesIgnoringCase) {
  const std::string exe = childproc::CopySelf(dir, exeName);
  ASSERT_NE(children.Start(exe, "wait"), 0u);
  ASSERT_NE(children.Start(exe, "wait"), 0u);
  ASSERT_EQ(childproc::ProcessesNamed(exeName).size(), 2u);

  // Not the file name: the name without its suffix matches nothing, and nothing is ended.
  const std::string bare = exeName.substr(0, exeName.size() - 4);
  Configure(ProcessOperation::Stop, ProcessMethod::TerminateProcess, bare);
  // Execute succeeds even when no process matched.
  EXPECT_TRUE(CUpdateOperation_Process(&config).Execute());
  EXPECT_EQ(childproc::ProcessesNamed(exeName).size(), 2u);

  std::string upper = exeName;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  Configure(ProcessOperation::Stop, ProcessMethod::TerminateProcess, upper);
  CUpdateOperation_Process step(&config);
  EXPECT_TRUE(step.Execute());
  EXPECT_TRUE(childproc::ProcessesNamed(exeName).empty());
  // Both processes are reported by one "stopped" line, and with this method no "Process id of"
  // lines are written.
  EXPECT_EQ(log.Count(u"INF Process " + Wide(upper) + u" has been stopped"), 1u);
  for (const std::u16string& line : log.Lines()) {
    EXPECT_EQ(line.find(u"Process id of"), std::u16string::npos) << testutil::Narrow(line);
  }

  // Nothing to undo: a rolled-back stop leaves the process stopped.
  EXPECT_TRUE(step.Rollback());
  EXPECT_TRUE(step.Commit());
  EXPECT_TRUE(childproc::ProcessesNamed(exeName).empty());
}

// Waits until the child says its window is on screen.
bool WaitForWindowOf(const std::string& exe) {
  const uint32_t start = platform::TickCount();
  // Polls every 20 ms for up to 20 s; the check after the loop still counts a marker that appears
  // right at the deadline.
  while (!testutil::PathExists(exe + ".shown") && platform::TickCount() - start < 20000) {
    platform::SleepMilliseconds(20);
  }
  return testutil::PathExists(exe + ".shown");
}

TEST_F(ProcessStepTest, CloseWindowClosesWindowsAndForcesOnlyAProcessWithout) {
  // Built before any child starts, so each child inherits the new DISPLAY.
  childproc::VirtualDisplay display;
  if (!display.available()) GTEST_SKIP() << "no X server for the window test: " << display.error();

  const std::string exe = childproc::CopySelf(dir, exeName);
  ASSERT_NE(children.Start(exe, "window"), 0u);
  ASSERT_TRUE(WaitForWindowOf(exe)) << "the child never showed its window";
  // Started after the window is up; this child has no window, so closing windows cannot end it.
  ASSERT_NE(children.Start(exe, "wait"), 0u);

  Configure(ProcessOperation::Stop, ProcessMethod::CloseWindow, exeName);
  EXPECT_TRUE(CUpdateOperation_Process(&config).Execute());

  EXPECT_TRUE(childproc::ProcessesNamed(exeName).empty());
  EXPECT_TRUE(testutil::PathExists(exe + ".closed")) << "the windowed child was not asked to close";
  const std::u16string name = Wide(exeName);
  size_t idLines = 0;
  for (const std::u16string& line : log.Lines()) {
    if (line.starts_with(u"INF Process id of " + name + u" is ")) ++idLines;
  }
  // One id line for each of the two matching processes.
  EXPECT_EQ(idLines, 2u);
  // Only the child without a window needed the forced end.
  EXPECT_EQ(log.Count(u"INF Time is out when wait process " + name + u" end, Call TerminateProcess"), 1u);
  EXPECT_EQ(log.Lines().back(), u"INF Process " + name + u" has been stopped");
}

// The process file as the configuration names it: relative to the updater's own folder.
std::u16string RelativeToModule(const std::string& path) {
  std::u16string module;
  EXPECT_TRUE(GetModuleDirectory(module));
  // lexically_relative works on the strings alone: module /a/b and path /a/t/x give ../t/x.
  return Wide(std::filesystem::path(path).lexically_relative(testutil::Narrow(module)).string());
}

std::vector<std::string> WaitForReport(const std::string& exe) {
  const uint32_t start = platform::TickCount();
  while (!testutil::PathExists(exe + ".report") && platform::TickCount() - start < 10000) {
    platform::SleepMilliseconds(20);
  }
  platform::SleepMilliseconds(50);  // let the child finish writing
  const std::string report = testutil::ReadFileBytes(exe + ".report");
  std::vector<std::string> fields;
  size_t begin = 0;
  // Splits on NUL and keeps the piece after the last NUL, so "/t\0one\0two three" gives three
  // fields, and a report with no arguments gives just the folder.
  for (size_t end; (end = report.find('\0', begin)) != std::string::npos; begin = end + 1) {
    fields.push_back(report.substr(begin, end - begin));
  }
  fields.push_back(report.substr(begin));
  return fields;
}

TEST_F(ProcessStepTest, StartPassesParametersUnchangedAndKeepsTheCurrentFolder) {
  struct Case {
    const char* name;
    std::u16string para;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"no parameters", u"", {}},
      {"quoted and escaped", u"one \"two three\" fo\\\"ur", {"one", "two three", "fo\"ur"}},
      {"no shell", u"$(touch pwned) ; echo", {"$(touch", "pwned)", ";", "echo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The "report_" prefix makes the copy run ReportStart whatever it is passed; each case needs a
    // new name because CopySelf refuses to overwrite.
    const std::string exeFile = childproc::UniqueName("report_");
    const std::string exe = childproc::CopySelf(dir, exeFile);
    config.operation = ProcessOperation::Start;
    config.method = ProcessMethod::CreateProcess;
    // The start log lines name the executable file, not this name.
    config.name = u"Pallisto";
    config.file = RelativeToModule(exe);
    config.para = c.para;
    EXPECT_TRUE(CUpdateOperation_Process(&config).Execute());

    // The child inherits the runner's current folder, which is the first field it reports.
    std::vector<std::string> expected{testutil::Narrow(platform::CurrentDirectory())};
    expected.insert(expected.end(), c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(WaitForReport(exe), expected);
    EXPECT_EQ(log.Count(u"INF Begin to start process " + Wide(exeFile)), 1u);
    EXPECT_EQ(log.Count(u"INF Process " + Wide(exeFile) + u" has been successfully started"), 1u);
  }
  // Shell syntax in the parameters stays as plain arguments, so no file named pwned appears.
  EXPECT_FALSE(testutil::PathExists(testutil::Narrow(platform::CurrentDirectory()) + "/pwned"));
}

TEST_F(ProcessStepTest, StartOfAMissingProgramFailsWithTheSystemCode) {
  config.operation = ProcessOperation::Start;
  config.method = ProcessMethod::CreateProcess;
  config.file = RelativeToModule(dir.file("missing"));
  EXPECT_FALSE(CUpdateOperation_Process(&config).Execute());
  // The system error code is appended in brackets after the function name.
  EXPECT_EQ(log.Lines().back(),
            u"ERR Failed to call CreateProcess for missing in "
            u"CUpdateOperation_Process::StartProcess_CreateProcess[2]");
}

TEST_F(ProcessStepTest, InvalidConfigurationsFail) {
  struct Case {
    const char* name;
    ProcessOperation operation;
    ProcessMethod method;
  };
  // Each pair of operation and method that does not belong together is rejected with the same
  // message.
  const Case cases[] = {
      {"start by closing windows", ProcessOperation::Start, ProcessMethod::CloseWindow},
      {"stop by creating", ProcessOperation::Stop, ProcessMethod::CreateProcess},
      {"nothing configured", ProcessOperation::None, ProcessMethod::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Configure(c.operation, c.method, exeName);
    EXPECT_FALSE(CUpdateOperation_Process(&config).Execute());
    EXPECT_EQ(log.Lines().back(),
              u"ERR Invalid config parameter when calling CUpdateOperation_Process::Execute");
  }

  CUpdateOperation_Process unconfigured(nullptr);
  EXPECT_FALSE(unconfigured.Execute());
  EXPECT_EQ(log.Lines().back(), u"ERR Config is NULL when calling CUpdateOperation_Process::Execute");
  // Unlike the file step, a process step without config accepts Rollback as well as Commit.
  EXPECT_TRUE(unconfigured.Rollback());
  EXPECT_TRUE(unconfigured.Commit());
  EXPECT_EQ(unconfigured.GetDescription(), u"");
  EXPECT_EQ(unconfigured.GetConfig(), nullptr);
}

TEST_F(ProcessStepTest, DescriptionNamesTheProcess) {
  config.name = u"Pallisto";
  CUpdateOperation_Process step(&config);
  // The description reads config.operation at call time, after the step was built.
  config.operation = ProcessOperation::Stop;
  EXPECT_EQ(step.GetDescription(), u"Stop process Pallisto");
  config.operation = ProcessOperation::Start;
  EXPECT_EQ(step.GetDescription(), u"Start process Pallisto");
  config.operation = ProcessOperation::None;
  EXPECT_EQ(step.GetDescription(), u"");
  EXPECT_EQ(step.GetConfig(), &config);
}

}  // namespace
