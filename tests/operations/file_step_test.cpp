/*
 * Tests the file step CUpdateOperation_File, which either moves a downloaded file into a target
 * folder, keeping the old file as a ".bak" backup, or moves a file aside for deletion, then
 * finishes with Commit or undoes with Rollback. The fixture points the desktop folder kind at a
 * temporary folder through XDG_DESKTOP_DIR and writes a download to move in. Each test compares
 * byte snapshots of that folder before and after, and compares the exact log lines that LogCapture
 * reads back. The last test swaps the platform's file operations for counting wrappers that fail
 * the Nth move or deletion, checking that Rollback restores the folder after each failure point.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>

#include "config/update_config_operation_file.h"
#include "operations/log_capture.h"
#include "operations/update_operation_file.h"
#include "platform/fs.h"
#include "support_lib/test_util.h"

namespace {

using testutil::Wide;

// Every file of a folder and its bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  // Keyed by file name in a std::map, so two snapshots compare equal whatever order the directory
  // listing gives; subfolders are not entered.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files[entry.path().filename().string()] = testutil::ReadFileBytes(entry.path().string());
  }
  return files;
}

// An installation in the desktop folder kind, pointed at a folder of the test, and a
// downloaded copy of the new version in a separate temporary folder.
class FileStepTest : public testing::Test {
 protected:
  FileStepTest() {
    // Set before any step resolves TargetFolder::Desktop, so the file lands in install.
    setenv("XDG_DESKTOP_DIR", install.path().c_str(), 1);
    config.name = u"Pallisto";
    config.target = TargetFolder::Desktop;
    config.overwrite = true;
    // Defaults shared by all tests: append with overwriting allowed; tests change operation,
    // overwrite and target on this one config.
    config.operation = ItemOperation::Append;
    // Execute moves this file away, so tests that run a step more than once rewrite it first.
    testutil::WriteFileBytes(download, "new version");
  }
  ~FileStepTest() override {
    unsetenv("XDG_DESKTOP_DIR");
    // Restores the real file operations, so a test that installed failing ones cannot pass them on
    // to the next test.
    platform::SetFileSystemOps(platform::NativeFileSystemOps());
  }

  void InstallOld() { testutil::WriteFileBytes(install.file("Pallisto"), "old version"); }
  std::vector<std::string> Backups() const {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : Snapshot(install.path())) {
      if (name.ends_with(".bak")) names.push_back(name);
    }
    return names;
  }

  testutil::TempDir install;
  testutil::TempDir downloads;
  // Initialized from downloads, which must stay declared above it because members are built in
  // declaration order.
  const std::string download = downloads.file("pal1A2B.TMP");
  // Built before any step runs, so every line a step logs lands in the captured file.
  LogCapture log;
  CUpdateConfig_Operation_File config;
};

TEST_F(FileStepTest, AppendOverAnOldFileKeepsItAsBackupUntilCommit) {
  InstallOld();
  CUpdateOperation_File step(&config, Wide(download));
  ASSERT_TRUE(step.Execute());

  EXPECT_EQ(testutil::ReadFileBytes(install.file("Pallisto")), "new version");
  EXPECT_FALSE(testutil::PathExists(download)) << "the downloaded copy must be moved, not copied";
  const std::vector<std::string> backups = Backups();
  ASSERT_EQ(backups.size(), 1u);
  // Backups are named after the file with an underscore, four uppercase letters or digits and
  // ".bak".
  EXPECT_TRUE(std::regex_match(backups[0], std::regex("Pallisto_[0-9A-Z]{4}\\.bak"))) << backups[0];
  EXPECT_EQ(testutil::ReadFileBytes(install.file(backups[0])), "old version");
  // Execute records the backup path in the shared config, which is how Commit and Rollback find
  // it.
  EXPECT_EQ(config.backupFile, Wide(install.file(backups[0])));

  EXPECT_TRUE(step.Commit());
  // Commit deletes the backup, leaving only the new file.
  EXPECT_EQ(Snapshot(install.path()), (std::map<std::string, std::string>{{"Pallisto", "new version"}}));
  // Log text is matched verbatim, spelling included.
  EXPECT_EQ(log.Lines(), (std::vector<std::u16string>{
                             u"INF Old version file Pallisto has been backuped",
                             u"INF New version file Pallisto has been copyed",
                             u"INF Old version file Pallisto has been deleted"}));
}

TEST_F(FileStepTest, RollbackOfAnAppendPutsTheOldFileBackAndDropsTheNewOne) {
  InstallOld();
  const auto before = Snapshot(install.path());
  CUpdateOperation_File step(&config, Wide(download));
  ASSERT_TRUE(step.Execute());
  EXPECT_TRUE(step.Rollback());
  // The restored folder equals the old one byte for byte, and the download stays gone because it
  // was moved in and then removed.
  EXPECT_EQ(Snapshot(install.path()), before);
  EXPECT_FALSE(testutil::PathExists(download));
  EXPECT_EQ(log.Lines().back(), u"INF Old version file Pallisto has been restored");
}

TEST_F(FileStepTest, AppendWithoutOldFileMakesNoBackupAndRollbackRemovesTheNewFile) {
  CUpdateOperation_File step(&config, Wide(download));
  ASSERT_TRUE(step.Execute());
  EXPECT_EQ(Snapshot(install.path()), (std::map<std::string, std::string>{{"Pallisto", "new version"}}));
  // With nothing to back up, backupFile stays empty.
  EXPECT_TRUE(config.backupFile.empty());

  EXPECT_TRUE(step.Rollback());
  EXPECT_TRUE(Snapshot(install.path()).empty());
  const std::vector<std::u16string> lines = log.Lines();
  ASSERT_GE(lines.size(), 2u);
  // Rollback writes a "restored" line even when there was no backup, so the deletion is the
  // second-to-last line.
  EXPECT_EQ(lines[lines.size() - 2], u"INF New version file Pallisto has been deleted");
  EXPECT_EQ(lines.back(), u"INF Old version file Pallisto has been restored");
}

TEST_F(FileStepTest, AppendOverAProtectedFileChangesNothing) {
  InstallOld();
  config.overwrite = false;
  const auto before = Snapshot(install.path());
  CUpdateOperation_File step(&config, Wide(download));
  // With overwrite off and a file present, Execute refuses before moving anything, so the download
  // stays in place.
  EXPECT_FALSE(step.Execute());
  EXPECT_EQ(log.Lines(), std::vector<std::u16string>{u"ERR File Pallisto can't be overwrited"});
  EXPECT_TRUE(step.Rollback());
  EXPECT_EQ(Snapshot(install.path()), before);
  EXPECT_TRUE(testutil::PathExists(download));
}

TEST_F(FileStepTest, DeleteMovesTheFileAsideUntilCommitOrRollback) {
  // Both endings run on one fixture: InstallOld recreates the file and backupFile is cleared so
  // the second pass does not inherit the first pass's backup path.
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    InstallOld();
    config.operation = ItemOperation::Delete;
    config.backupFile.clear();
    // A deletion takes no download, so an empty path is passed.
    CUpdateOperation_File step(&config, u"");
    ASSERT_TRUE(step.Execute());
    EXPECT_FALSE(testutil::PathExists(install.file("Pallisto")));
    EXPECT_EQ(Backups().size(), 1u);
    if (commit) {
      EXPECT_TRUE(step.Commit());
      EXPECT_TRUE(Snapshot(install.path()).empty());
    } else {
      EXPECT_TRUE(step.Rollback());
      EXPECT_EQ(Snapshot(install.path()),
                (std::map<std::string, std::string>{{"Pallisto", "old version"}}));
    }
  }
}

TEST_F(FileStepTest, DeleteOfAMissingFileSucceedsAndChangesNothing) {
  config.operation = ItemOperation::Delete;
  CUpdateOperation_File step(&config, u"");
  // Deleting a file that is not there succeeds, logs nothing and leaves Commit nothing to do.
  EXPECT_TRUE(step.Execute());
  EXPECT_TRUE(step.Commit());
  EXPECT_TRUE(Snapshot(install.path()).empty());
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(FileStepTest, AMissingDownloadFailsAndRollbackRestoresTheOldFile) {
  InstallOld();
  const auto before = Snapshot(install.path());
  CUpdateOperation_File step(&config, Wide(downloads.file("gone.TMP")));
  EXPECT_FALSE(step.Execute());
  // The failure is reported from CopyNewFile, after the backup was made, and Rollback then brings
  // the old file back.
  EXPECT_EQ(log.Lines().back(), u"ERR Exception catached in CUpdateOperation_File::CopyNewFile for Pallisto");
  EXPECT_TRUE(step.Rollback());
  EXPECT_EQ(Snapshot(install.path()), before);
}

TEST_F(FileStepTest, OtherOperationsAndMissingFoldersFailWithoutTouchingAnything) {
  InstallOld();
  const auto before = Snapshot(install.path());

  // This step does not handle Update: Execute and Rollback fail silently and the description is
  // empty.
  config.operation = ItemOperation::Update;
  CUpdateOperation_File update(&config, Wide(download));
  EXPECT_FALSE(update.Execute());
  EXPECT_FALSE(update.Rollback());
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(update.GetDescription(), u"");

  // The system has no folder of this kind here: nothing may be done at the root instead.
  config.operation = ItemOperation::Append;
  config.target = TargetFolder::Windows;
  CUpdateOperation_File nowhere(&config, Wide(download));
  EXPECT_FALSE(nowhere.Execute());
  // The failure comes from CheckOverwrite, before anything is moved.
  EXPECT_EQ(log.Lines().back(),
            u"ERR Exception catached in CUpdateOperation_File::CheckOverwrite for Pallisto");

  // With a null config, Execute and Rollback fail while Commit succeeds.
  CUpdateOperation_File unconfigured(nullptr, Wide(download));
  EXPECT_FALSE(unconfigured.Execute());
  EXPECT_EQ(log.Lines().back(), u"ERR Config is NULL when calling CUpdateOperation_File::Execute");
  EXPECT_FALSE(unconfigured.Rollback());
  EXPECT_TRUE(unconfigured.Commit());
  EXPECT_EQ(unconfigured.GetConfig(), nullptr);

  EXPECT_EQ(Snapshot(install.path()), before);
  EXPECT_TRUE(testutil::PathExists(download));
}

TEST_F(FileStepTest, StepsThatNeverRanAcceptRollbackAndCommit) {
  InstallOld();
  const auto before = Snapshot(install.path());
  for (const ItemOperation operation : {ItemOperation::Append, ItemOperation::Delete}) {
    config.operation = operation;
    EXPECT_TRUE(CUpdateOperation_File(&config, Wide(download)).Rollback());
    EXPECT_TRUE(CUpdateOperation_File(&config, Wide(download)).Commit());
  }
  EXPECT_EQ(Snapshot(install.path()), before);
  // Only the Rollback calls log: the append rollback writes the first two lines and the delete
  // rollback the third; Commit of a step that never ran writes nothing.
  EXPECT_EQ(log.Lines(), (std::vector<std::u16string>{
                             u"INF New version file Pallisto has been deleted",
                             u"INF Old version file Pallisto has been restored",
                             u"INF Old version file Pallisto has been restored"}));
}

TEST_F(FileStepTest, DescriptionNamesTheFile) {
  CUpdateOperation_File step(&config, u"");
  // The description reads the config at call time, so changing config.operation afterwards changes
  // the text.
  EXPECT_EQ(step.GetDescription(), u"Update file Pallisto to new version");
  config.operation = ItemOperation::Delete;
  EXPECT_EQ(step.GetDescription(), u"Delete old version file Pallisto");
  EXPECT_EQ(step.GetConfig(), &config);
}

// Fails the Nth change of the file system (moves and deletions counted together).
int g_failAt = 0;
// g_calls counts moves and deletions together; g_failAt is the 1-based call to fail, and 0 fails
// none because the count starts at 1.
int g_calls = 0;
// Counts before comparing, so with g_failAt 2 the first call passes, the second fails and later
// calls pass again.
bool Counted() { return ++g_calls != g_failAt; }
bool FailingMove(std::u16string_view from, std::u16string_view to) {
  // The short circuit keeps a failed call from reaching the real file system, so the folder stays
  // as it was before that call.
  return Counted() && platform::NativeFileSystemOps().moveFile(from, to);
}
bool FailingDelete(std::u16string_view path) {
  return Counted() && platform::NativeFileSystemOps().deleteFile(path);
}

TEST_F(FileStepTest, EveryFailurePointOfExecuteRollsBackToTheSameBytes) {
  struct Case {
    const char* name;
    ItemOperation operation;
    bool oldFile;
    int failAt;
  };
  // For an append over an old file, call 1 is the backup move and call 2 moves the new file in.
  const Case cases[] = {
      {"append: backing up", ItemOperation::Append, true, 1},
      {"append: moving the new file in", ItemOperation::Append, true, 2},
      {"append without old file: moving in", ItemOperation::Append, false, 1},
      {"delete: backing up", ItemOperation::Delete, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case left; remove returns false without throwing when the file is
    // absent.
    std::filesystem::remove(install.file("Pallisto"));
    if (c.oldFile) InstallOld();
    testutil::WriteFileBytes(download, "new version");
    const auto before = Snapshot(install.path());
    config.operation = c.operation;
    config.backupFile.clear();

    g_calls = 0;
    g_failAt = c.failAt;
    // Only moves and deletions are counted; directory creation stays native.
    platform::SetFileSystemOps({FailingMove, FailingDelete, platform::NativeFileSystemOps().createDirectory});
    CUpdateOperation_File step(&config, Wide(download));
    EXPECT_FALSE(step.Execute());
    // Checked before Rollback, whose calls come after failAt and so pass through to the real
    // operations.
    EXPECT_EQ(g_calls, c.failAt) << "the step went on after the failure";
    EXPECT_TRUE(step.Rollback());
    platform::SetFileSystemOps(platform::NativeFileSystemOps());
    EXPECT_EQ(Snapshot(install.path()), before);
  }
}

}  // namespace
