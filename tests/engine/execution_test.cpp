// Executing an update: real file steps on a temporary installation (the desktop folder kind,
// pointed at it through XDG_DESKTOP_DIR), real child processes for the process steps, the
// window-less progress and status controls, and the report on a loopback service.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "config/update_config.h"
#include "engine/updater.h"
#include "engine_test_support.h"
#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "ui/labeled_progress_ctrl.h"
#include "ui/status_edit.h"

namespace {

// Re-run as a child, this binary either records its arguments and current folder in the file
// named by its second argument, or sleeps until it is ended.
const bool kActsAsChild = [] {
  // The arguments are split from the process's own command line while static objects are
  // initialised, before the test framework starts; arguments[0] is the program and arguments[1]
  // picks the child role.
  const std::vector<std::u16string> arguments =
      platform::SplitCommandLine(platform::ProcessCommandLine());
  // In a record run arguments[2] is the record file and every argument from index 3 on is one line
  // after the current folder, so `--record-arguments f plain "two words"` writes the folder,
  // "plain" and "two words".
  if (arguments.size() >= 3 && arguments[1] == u"--record-arguments") {
    std::string record = testutil::Narrow(platform::CurrentDirectory()) + "\n";
    for (size_t i = 3; i < arguments.size(); ++i) record += testutil::Narrow(arguments[i]) + "\n";
    // The record is written under a ".part" name and then renamed, so a test polling for the final
    // name never reads half of it.
    testutil::WriteFileBytes(testutil::Narrow(arguments[2]) + ".part", record);
    std::filesystem::rename(testutil::Narrow(arguments[2]) + ".part",
                            testutil::Narrow(arguments[2]));
    // Exiting here keeps the child from running any test.
    std::exit(0);
  }
  if (arguments.size() >= 2 && arguments[1] == u"--sleep") {
    // The sleeper waits a minute, far longer than the test needs before ending it by force; if
    // nobody ends it, it exits by itself.
    platform::SleepMilliseconds(60000);
    std::exit(0);
  }
  // In an ordinary run the value is false, and only the initialiser's checks matter.
  return false;
}();

using enginetest::Snapshot;
using testutil::Narrow;
using testutil::Wide;

// A step that behaves like the real one it wraps but throws where it is told to, and records
// the calls it received.
class ThrowingStep : public IUpdateOperation {
 public:
  // calls belongs to the caller and must outlive the step; every wrapper appends to the same list,
  // so calls of all steps appear in the order they arrived.
  ThrowingStep(std::unique_ptr<IUpdateOperation> inner, bool throwOnExecute, bool throwOnRollback,
               std::vector<std::string>* calls)
      : inner_(std::move(inner)),
        throwOnExecute_(throwOnExecute),
        throwOnRollback_(throwOnRollback),
        calls_(calls) {}
  bool Execute() override {
    // The call is recorded before any throw, so a step that throws still shows in the list.
    calls_->push_back("Execute " + Name());
    if (throwOnExecute_) throw std::runtime_error("execute");
    return inner_->Execute();
  }
  bool Rollback() override {
    calls_->push_back("Rollback " + Name());
    if (throwOnRollback_) throw std::runtime_error("rollback");
    return inner_->Rollback();
  }
  bool Commit() override {
    calls_->push_back("Commit " + Name());
    return inner_->Commit();
  }
  // Description and configuration pass straight through, so the updater sees the same text as from
  // the unwrapped step.
  std::u16string GetDescription() override { return inner_->GetDescription(); }
  IUpdateOperationConfig* GetConfig() override { return inner_->GetConfig(); }

 private:
  // A step is named by its description narrowed to bytes, e.g. "Update file s1 to new version".
  std::string Name() { return Narrow(inner_->GetDescription()); }
  std::unique_ptr<IUpdateOperation> inner_;
  bool throwOnExecute_;
  bool throwOnRollback_;
  std::vector<std::string>* calls_;
};

// Wraps every step it makes; the named steps throw.
class InstrumentedUpdater : public CUpdater {
 public:
  // Matched as a substring of each step's description; an empty value matches no step.
  std::u16string throwOnExecute;
  std::u16string throwOnRollback;
  std::vector<std::string> calls;

 protected:
  std::unique_ptr<IUpdateOperation> CreateStep(IUpdateOperationConfig* record,
                                               const std::u16string& newFile) override {
    auto step = CUpdater::CreateStep(record, newFile);
    // A null step from the base is returned as it is, so records the base makes no step for stay
    // without one.
    if (!step) return step;
    const std::u16string description = step->GetDescription();
    // Substring matching means "b.dat" selects "Update file b.dat to new version".
    const bool onExecute = !throwOnExecute.empty() && description.find(throwOnExecute) != std::u16string::npos;
    const bool onRollback = !throwOnRollback.empty() && description.find(throwOnRollback) != std::u16string::npos;
    return std::make_unique<ThrowingStep>(std::move(step), onExecute, onRollback, &calls);
  }
};

class ExecutionTest : public ::testing::Test {
 protected:
  // Members are built in declaration order: temp_ first, so install_ and downloads_ can take paths
  // in it; service_ before checkUrl_, whose value is the service's URL; log_ opens in the
  // temporary folder itself.
  ExecutionTest()
      : install_(temp_.file("install")),
        downloads_(temp_.file("downloads")),
        desktop_("XDG_DESKTOP_DIR", install_),
        checkUrl_("VELORIN_CHECK_URL", service_.Url(enginetest::LoopbackService::kServicePath)),
        log_(temp_.path()) {
    // The initialiser list only computes the paths, so the folders are made here.
    std::filesystem::create_directories(install_);
    std::filesystem::create_directories(downloads_);
  }

  void Install(const std::string& name, const std::string& bytes) {
    testutil::WriteFileBytes(install_ + "/" + name, bytes);
  }

  // A File entry of the configuration; with bytes, its downloaded copy exists.
  void AddFile(CUpdater& updater, const std::string& name, bool needUpdate,
               const std::string* bytes) {
    // The downloaded copy always gets a path ending in .TMP under downloads_; with a null bytes no
    // file is written, so that path names nothing.
    auto file = std::make_unique<CUpdateConfig_UpdateFile>();
    file->SetName(Wide(name));
    file->needUpdate = needUpdate;
    file->downloadFile = Wide(downloads_ + "/" + name + ".TMP");
    if (bytes != nullptr) testutil::WriteFileBytes(downloads_ + "/" + name + ".TMP", *bytes);
    updater.m_config.AddFile(std::move(file));
  }

  void AddFileOp(CUpdater& updater, const std::string& name, const char16_t* operation,
                 bool overwrite) {
    auto op = std::make_unique<CUpdateConfig_Operation_File>();
    op->SetName(Wide(name));
    // Every file step targets the desktop folder kind, which desktop_ points at install_.
    op->SetTarget(u"desktop");
    op->SetOverwrite(overwrite ? u"true" : u"false");
    op->SetOperation(operation);
    updater.m_config.AddOperation(std::move(op));
  }

  void AddProcessOp(CUpdater& updater, const std::string& name, const std::string& file,
                    const char16_t* operation, const char16_t* method, const std::string& para) {
    auto op = std::make_unique<CUpdateConfig_Operation_Process>();
    op->SetName(Wide(name));
    op->SetFile(Wide(file));
    op->SetOperation(operation);
    op->SetMethod(method);
    op->SetPara(Wide(para));
    updater.m_config.AddOperation(std::move(op));
  }

  // The window-less bar answers the same messages as a window, so its position is read through
  // PBM_GETPOS.
  int32_t Position() { return static_cast<int32_t>(progress_->SendMessage(PBM_GETPOS, 0, 0)); }
  int32_t Upper() {
    PBRANGE range{};
    // The range comes back through the pointer passed as the message's parameter; only its upper
    // bound is used.
    progress_->SendMessage(PBM_GETRANGE, 0, reinterpret_cast<intptr_t>(&range));
    return range.iHigh;
  }

  // Returns the text after "&result=" in the index-th request to the service, e.g.
  // "/updatecheck.aspx?...&result=00-00-00" gives "00-00-00"; a missing request or parameter gives
  // a marker that no expected code equals.
  std::string Report(size_t index = 0) {
    const auto requests = service_.ServiceRequests();
    if (index >= requests.size()) return "(no report)";
    const std::string& target = requests[index];
    const size_t at = target.find("&result=");
    return at == std::string::npos ? "(no result)" : target.substr(at + 8);
  }

  // Declared first, so it is built first and destroyed last, after the members that use its paths.
  testutil::TempDir temp_;
  std::string install_;
  std::string downloads_;
  enginetest::ScopedEnv desktop_;
  enginetest::LoopbackService service_;
  enginetest::ScopedEnv checkUrl_;
  enginetest::TestLog log_;
  // Held by pointer so a loop can put in a fresh bar for each case, which resets position and
  // range.
  std::unique_ptr<CLabeledProgressCtrl> progress_ = std::make_unique<CLabeledProgressCtrl>();
  CStatusEdit status_;
};

TEST_F(ExecutionTest, AppendOverExistingFileCommitsWithoutBackup) {
  CUpdater updater;
  const std::string fresh = "new version";
  Install("a.dll", "old version");
  AddFile(updater, "a.dll", true, &fresh);
  AddFileOp(updater, "a.dll", u"append", true);

  EXPECT_TRUE(updater.ExecuteUpdate(*progress_, status_));

  // Only a.dll with the new bytes remains: after commit no backup copy is left in the
  // installation.
  EXPECT_EQ(Snapshot(install_), (std::map<std::string, std::string>{{"a.dll", fresh}}));
  EXPECT_FALSE(testutil::PathExists(downloads_ + "/a.dll.TMP")) << "moved, not copied";
  // "00-00-00" is the success code, and the same text is reported to the service exactly once.
  EXPECT_EQ(updater.m_strResult, u"00-00-00");
  EXPECT_EQ(Report(), "00-00-00");
  EXPECT_EQ(service_.ServiceRequests().size(), 1u);
  // One append step means the bar ends at 1 of 1, and the status shows that step's description.
  EXPECT_EQ(Position(), 1);
  EXPECT_EQ(Upper(), 1);
  EXPECT_EQ(status_.GetWindowText(), u"Update file a.dll to new version");
}

// Each failing run must leave the installation exactly as it was, with the code of the step
// that failed; the earlier steps are rolled back.
TEST_F(ExecutionTest, FailuresRollBackEverything) {
  // Each case plans the same three files; only the second step varies, so the expected code always
  // ends with b.dat, and the digit after 03-03 tells how it failed.
  struct Case {
    const char* name;
    const char16_t* failingOperation;  // the second step's operation keyword
    bool overwrite;
    bool downloaded;
    const char16_t* code;
  } cases[] = {
      {"update is never carried out", u"update", true, true, u"03-03-3-b.dat"},
      {"overwrite false", u"append", false, true, u"03-03-1-b.dat"},
      {"missing downloaded copy", u"append", true, false, u"03-03-1-b.dat"},
      {"unknown operation", u"copy", true, true, u"03-03-0-b.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both folders are emptied and remade, so each case starts from the same three installed files
    // and no leftover downloads.
    for (const std::string& folder : {install_, downloads_}) {
      std::filesystem::remove_all(folder);
      std::filesystem::create_directories(folder);
    }
    // A new bar, so position and range do not carry over from the previous case.
    progress_ = std::make_unique<CLabeledProgressCtrl>();
    Install("a.dll", "old a");
    Install("b.dat", "old b");
    Install("c.txt", "old c");
    const auto before = Snapshot(install_);
    CUpdater updater;
    const std::string freshA = "new a", freshB = "new b";
    AddFile(updater, "a.dll", true, &freshA);
    AddFile(updater, "b.dat", true, c.downloaded ? &freshB : nullptr);
    // c.txt has no downloaded copy; its step only deletes it, which needs none.
    AddFile(updater, "c.txt", true, nullptr);
    AddFileOp(updater, "a.dll", u"append", true);
    AddFileOp(updater, "b.dat", c.failingOperation, c.overwrite);
    AddFileOp(updater, "c.txt", u"delete", true);
    // The service keeps the requests of earlier cases, so this case's report is counted from here.
    const size_t reportsBefore = service_.ServiceRequests().size();

    EXPECT_FALSE(updater.ExecuteUpdate(*progress_, status_));

    EXPECT_EQ(Snapshot(install_), before);
    EXPECT_EQ(updater.m_strResult, c.code);
    EXPECT_EQ(Report(reportsBefore), Narrow(c.code));
    EXPECT_EQ(service_.ServiceRequests().size(), reportsBefore + 1);
    // Three steps were made and the bar stands at 1: the first step succeeded before the second
    // failed.
    EXPECT_EQ(Position(), 1);
    EXPECT_EQ(Upper(), 3);
  }
}

TEST_F(ExecutionTest, DeleteMovesToBackupAndCommitRemovesIt) {
  CUpdater updater;
  Install("old.txt", "obsolete");
  Install("keep.txt", "kept");
  AddFile(updater, "old.txt", true, nullptr);
  AddFileOp(updater, "old.txt", u"delete", true);

  // The deleted file is gone from the installation with no backup left there after commit, and the
  // other file stays as it was.
  EXPECT_TRUE(updater.ExecuteUpdate(*progress_, status_));
  EXPECT_EQ(Snapshot(install_), (std::map<std::string, std::string>{{"keep.txt", "kept"}}));
  EXPECT_EQ(status_.GetWindowText(), u"Delete old version file old.txt");
}

// The third of five steps fails: steps 1-3 ran, every step is rolled back from the fifth to
// the first, and the bar stands at 2 of 5.
TEST_F(ExecutionTest, FailureInThirdOfFiveRollsBackLastFirst) {
  InstrumentedUpdater updater;
  const std::string fresh = "new";
  for (const char* name : {"s1", "s2", "s3", "s4", "s5"}) {
    Install(name, std::string("old ") + name);
    AddFile(updater, name, true, &fresh);
    // Only s3 forbids overwriting, so its append fails while the others would succeed.
    AddFileOp(updater, name, u"append", std::string(name) != "s3");
  }
  const auto before = Snapshot(install_);

  EXPECT_FALSE(updater.ExecuteUpdate(*progress_, status_));

  // Rollback runs over all five steps from the last, including s4 and s5, which never executed,
  // and s3, which failed.
  EXPECT_EQ(updater.calls,
            (std::vector<std::string>{
                "Execute Update file s1 to new version", "Execute Update file s2 to new version",
                "Execute Update file s3 to new version", "Rollback Update file s5 to new version",
                "Rollback Update file s4 to new version", "Rollback Update file s3 to new version",
                "Rollback Update file s2 to new version",
                "Rollback Update file s1 to new version"}));
  // Position 2 counts the two steps that succeeded before s3.
  EXPECT_EQ(Position(), 2);
  EXPECT_EQ(Upper(), 5);
  // The code names kind 1 and file s3, the same code the overwrite-false case above gets.
  EXPECT_EQ(updater.m_strResult, u"03-03-1-s3");
  EXPECT_EQ(Snapshot(install_), before);
  const auto lines = log_.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ERR File s3 can't be overwrited"), lines.end());
}

// Only steps that were appended count: current files, Registry and Shortcut records add none.
TEST_F(ExecutionTest, CurrentFilesAndOtherKindsAddNoStep) {
  CUpdater updater;
  Install("same.dll", "current");
  // needUpdate false marks the file as current, so its append record adds no step.
  AddFile(updater, "same.dll", false, nullptr);
  AddFileOp(updater, "same.dll", u"append", true);
  auto registry = std::make_unique<CUpdateConfig_Operation_Registry>();
  // Registry and shortcut records, with no name or target set, add no step either.
  registry->SetOperation(u"append");
  updater.m_config.AddOperation(std::move(registry));
  auto shortcut = std::make_unique<CUpdateConfig_Operation_ShortCut>();
  shortcut->SetOperation(u"delete");
  updater.m_config.AddOperation(std::move(shortcut));
  // No process has this name, so stopping it succeeds at once.
  AddProcessOp(updater, "NoSuchVelorinTestProcess", "", u"stop", u"terminateprocess", "");

  EXPECT_TRUE(updater.ExecuteUpdate(*progress_, status_));
  // The process stop is the only step, so the bar goes to 1 of 1.
  EXPECT_EQ(Upper(), 1);
  EXPECT_EQ(Position(), 1);
  EXPECT_EQ(Snapshot(install_), (std::map<std::string, std::string>{{"same.dll", "current"}}));
  // The log holds only the process step's two lines; the skipped records write nothing.
  EXPECT_EQ(log_.Lines(),
            (std::vector<std::string>{
                "INF Begin to stop process NoSuchVelorinTestProcess by StopProcess_TerminateProcess",
                "INF Process NoSuchVelorinTestProcess has been stopped"}));
}

TEST_F(ExecutionTest, FileOperationWithoutFileEntryRunsNothing) {
  CUpdater updater;
  Install("a.dll", "old a");
  const std::string fresh = "new a";
  AddFile(updater, "a.dll", true, &fresh);
  AddFileOp(updater, "a.dll", u"append", true);
  // ghost.dll has an operation but no File entry.
  AddFileOp(updater, "ghost.dll", u"append", true);

  EXPECT_FALSE(updater.ExecuteUpdate(*progress_, status_));
  // "03-01-" followed by the file name: the failure comes before any step runs.
  EXPECT_EQ(updater.m_strResult, u"03-01-ghost.dll");
  EXPECT_EQ(Report(), "03-01-ghost.dll");
  EXPECT_EQ(service_.ServiceRequests().size(), 1u);
  // a.dll keeps its old bytes although its own step was valid, because nothing executes once the
  // step list cannot be built.
  EXPECT_EQ(Snapshot(install_), (std::map<std::string, std::string>{{"a.dll", "old a"}}));
  EXPECT_EQ(log_.Lines(), std::vector<std::string>{"ERR Can't get config for file ghost.dll"});
}

// A start step whose program is missing fails; an exception in a later rollback is added to
// its code, and the other steps are still rolled back.
TEST_F(ExecutionTest, ExceptionDuringRollbackKeepsRollingBack) {
  InstrumentedUpdater updater;
  // Throws in the rollback of the process step, whose description contains this text.
  updater.throwOnRollback = u"Start process Client";
  const std::string fresh = "new a";
  Install("a.dll", "old a");
  const auto before = Snapshot(install_);
  AddFile(updater, "a.dll", true, &fresh);
  AddFileOp(updater, "a.dll", u"append", true);
  // The start step comes second; its program does not exist, so it fails and rollback begins.
  AddProcessOp(updater, "Client", "no-such-client-program", u"start", u"createprocess", "");

  EXPECT_FALSE(updater.ExecuteUpdate(*progress_, status_));

  // The step's failure code comes first, and the rollback exception's code is appended to it with
  // no separator.
  EXPECT_EQ(updater.m_strResult, u"03-03-2-Client03-04-Exception");
  EXPECT_EQ(Report(), "03-03-2-Client03-04-Exception");
  EXPECT_EQ(service_.ServiceRequests().size(), 1u);
  EXPECT_EQ(Snapshot(install_), before);
  // a.dll's step is rolled back last, after the throwing step, and its old bytes are back.
  EXPECT_EQ(updater.calls.back(), "Rollback Update file a.dll to new version");
}

// An exception in the middle of the execution: the code replaces success, every step that
// exists is rolled back, and the report goes out once.
TEST_F(ExecutionTest, ExceptionDuringExecuteRollsBackAll) {
  InstrumentedUpdater updater;
  // The b.dat step throws before its real step runs, after a.dll's step has succeeded.
  updater.throwOnExecute = u"b.dat";
  const std::string freshA = "new a", freshB = "new b";
  Install("a.dll", "old a");
  Install("b.dat", "old b");
  const auto before = Snapshot(install_);
  AddFile(updater, "a.dll", true, &freshA);
  AddFile(updater, "b.dat", true, &freshB);
  AddFileOp(updater, "a.dll", u"append", true);
  AddFileOp(updater, "b.dat", u"append", true);

  EXPECT_FALSE(updater.ExecuteUpdate(*progress_, status_));

  EXPECT_EQ(updater.m_strResult, u"03-04-Exception");
  EXPECT_EQ(Report(), "03-04-Exception");
  // The exception path still sends exactly one report.
  EXPECT_EQ(service_.ServiceRequests().size(), 1u);
  EXPECT_EQ(Snapshot(install_), before);
  const auto lines = log_.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "ERR Exception catached in CUpdater::ExecuteUpdate"),
            lines.end());
}

// Stop a running client by force, then start this binary again with parameters: the child
// sees its arguments as configured and the updater's current folder.
TEST_F(ExecutionTest, ProcessStepsStopAndStartRealProcesses) {
  // The tick count makes the name unique, so the stop step by name finds only this client.
  const std::string clientName = "VelorinTestClient" + std::to_string(platform::TickCount());
  const std::string client = temp_.file(clientName);
  // The client is a copy of this binary under that name; started with --sleep, it takes the
  // sleeping child role.
  std::filesystem::copy_file(testutil::SelfExecutable(), client);
  platform::ProcessId clientId = 0;
  ASSERT_TRUE(platform::StartProcess(Wide("\"" + client + "\" --sleep"), &clientId));
  platform::Process running;
  // The process is opened before the update so the test can wait on it afterwards.
  ASSERT_TRUE(running.Open(clientId));

  CUpdater updater;
  const std::string record = temp_.file("arguments");
  const std::string self = testutil::SelfExecutable();
  // The stop step is given only the client's name and no file.
  AddProcessOp(updater, clientName, "", u"stop", u"terminateprocess", "");
  // The start step names only this binary's file name, the part after the last slash, and the
  // quotes keep the record path and "two words" as single arguments.
  AddProcessOp(updater, "Client", self.substr(self.rfind('/') + 1), u"start", u"createprocess",
               "--record-arguments \"" + record + "\" plain \"two words\"");

  EXPECT_TRUE(updater.ExecuteUpdate(*progress_, status_));
  // A zero-timeout wait returns kWaitObject0 only if the client has already ended, so the stop
  // step must have ended it before the update returned.
  EXPECT_EQ(running.Wait(0), platform::kWaitObject0) << "the client still runs";

  // The child runs on its own, so the record is polled for up to 200 × 50 ms = 10 s.
  for (int i = 0; i < 200 && !testutil::PathExists(record); ++i) {
    platform::SleepMilliseconds(50);
  }
  // The child's current folder is the test's own, and the quoted words arrive as one argument
  // without quotes.
  EXPECT_EQ(testutil::ReadFileBytes(record),
            Narrow(platform::CurrentDirectory()) + "\nplain\ntwo words\n");
  EXPECT_EQ(Report(), "00-00-00");
}

}  // namespace
