/*
 * Checks the platform file layer against the real Linux file system, each test working in its own
 * TempDir and checking results through std::filesystem or the test_util helpers. Paths go in as
 * UTF-16 built by Wide and come back through Narrow. Failures are read from platform::LastError
 * and compared with errno values such as EEXIST, ENOENT, EBUSY and EIO. ScopedEnv points TMPDIR,
 * HOME and the XDG variables at temporary folders for a scope. CrossVolumeMove builds its source
 * folder while TMPDIR names /dev/shm, so MoveFile has to copy instead of rename.
 */
#include "platform/fs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/error.h"
#include "support_lib/test_util.h"

namespace {

namespace fs = std::filesystem;
using platform::File;
using platform::FileAccess;
using platform::FileDisposition;
using platform::FileShare;
using testutil::ReadFileBytes;
using testutil::TempDir;
using testutil::Wide;
using testutil::WriteFileBytes;

// Restores an environment variable when the test ends.
class ScopedEnv {
 public:
  // Saves the current value before changing it, and a null value unsets the variable. name_ keeps
  // the caller's pointer, so the name must outlive the object; every use here passes a string
  // literal.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    // hadOld_ tells a variable set to an empty string apart from one that was unset, so the
    // destructor can restore either state.
    if (old != nullptr) old_ = old, hadOld_ = true;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // Puts back the saved text, or unsets the variable if it was unset before. Objects for the same
  // name nest correctly because block scope destroys them in reverse order.
  ~ScopedEnv() {
    if (hadOld_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::string old_;
  bool hadOld_ = false;
};

// Directory iteration leaves out . and .., so a folder with nothing in it gives an empty vector.
// Sorting makes the comparison independent of the order the file system returns entries in.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(MoveFile, NeverReplacesAndTakesBackslashPaths) {
  TempDir dir;
  WriteFileBytes(dir.file("a"), "source");
  WriteFileBytes(dir.file("b"), "existing");

  // MoveFile must not overwrite an existing target; it fails with EEXIST and both files keep their
  // contents.
  EXPECT_FALSE(platform::MoveFile(Wide(dir.file("a")), Wide(dir.file("b"))));
  EXPECT_EQ(platform::LastError(), static_cast<uint32_t>(EEXIST));
  EXPECT_EQ(ReadFileBytes(dir.file("a")), "source");
  EXPECT_EQ(ReadFileBytes(dir.file("b")), "existing");

  fs::create_directory(dir.file("sub"));
  // Backslashes in the target act as separators, so the file lands at sub/c.
  std::u16string windowsStyle = Wide(dir.path()) + u"\\sub\\c";
  ASSERT_TRUE(platform::MoveFile(Wide(dir.file("a")), windowsStyle));
  EXPECT_EQ(ReadFileBytes(dir.file("sub/c")), "source");
  EXPECT_FALSE(testutil::PathExists(dir.file("a")));

  // A missing source fails with ENOENT.
  EXPECT_FALSE(platform::MoveFile(Wide(dir.file("missing")), Wide(dir.file("d"))));
  EXPECT_EQ(platform::LastError(), static_cast<uint32_t>(ENOENT));

  // Folders move too, within a volume.
  ASSERT_TRUE(platform::MoveFile(Wide(dir.file("sub")), Wide(dir.file("moved"))));
  EXPECT_EQ(ReadFileBytes(dir.file("moved/c")), "source");
}

// /dev/shm is a tmpfs on most systems and so another volume than the temporary folder.
class CrossVolumeMove : public ::testing::Test {
 protected:
  // target_ is a member, so it is built with the fixture before SetUp runs and sits in the normal
  // temporary folder. source_ is built only while TMPDIR names /dev/shm. The hard-link probe then
  // decides whether the two folders are really on different volumes. Only cross_device_link counts
  // as proof; success or any other error skips the test.
  void SetUp() override {
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
    shm_ = std::make_unique<ScopedEnv>("TMPDIR", "/dev/shm");
    source_ = std::make_unique<TempDir>();
    // TMPDIR is restored straight away, so the rest of the test runs with the real value.
    shm_.reset();
    std::error_code error;
    WriteFileBytes(source_->file("probe"), "x");
    // The error_code overload reports the failure instead of throwing.
    fs::create_hard_link(source_->file("probe"), target_.file("probe"), error);
    if (error != std::errc::cross_device_link) GTEST_SKIP() << "/dev/shm is on the same volume";
  }

  std::unique_ptr<ScopedEnv> shm_;
  std::unique_ptr<TempDir> source_;
  TempDir target_;
};

TEST_F(CrossVolumeMove, CopiesWithModeThenRemovesSource) {
  // 3 MiB plus 17 bytes, so the size is not a whole number of large power-of-two blocks. i*31
  // alone would repeat every 256 bytes, and the i >> 12 term adds one every 4096 bytes. A dropped,
  // repeated or shifted block therefore changes the content.
  std::string big(3 * 1024 * 1024 + 17, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + (i >> 12));
  WriteFileBytes(source_->file("big"), big);
  // Mode 0740 is not a default, so finding it on the target shows the copy takes the source's
  // permission bits.
  fs::permissions(source_->file("big"), fs::perms::owner_all | fs::perms::group_read);

  ASSERT_TRUE(platform::MoveFile(Wide(source_->file("big")), Wide(target_.file("big"))));
  EXPECT_FALSE(testutil::PathExists(source_->file("big")));
  // Comparing inside EXPECT_TRUE keeps a failure message short instead of printing two 3 MiB
  // strings.
  EXPECT_TRUE(ReadFileBytes(target_.file("big")) == big);
  EXPECT_EQ(fs::status(target_.file("big")).permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read);
  // Only big may remain in the target folder, so the copy leaves no partial or temporary file.
  EXPECT_EQ(Names(target_.path()), (std::vector<std::string>{"big"}));
}

TEST_F(CrossVolumeMove, FailureLeavesSourceAndNoLeftovers) {
  WriteFileBytes(source_->file("a"), "source");
  WriteFileBytes(target_.file("a"), "existing");
  // Across volumes an existing target is still not replaced.
  EXPECT_FALSE(platform::MoveFile(Wide(source_->file("a")), Wide(target_.file("a"))));
  EXPECT_EQ(ReadFileBytes(source_->file("a")), "source");
  EXPECT_EQ(ReadFileBytes(target_.file("a")), "existing");

  // A folder is not copied across volumes.
  fs::create_directory(source_->file("folder"));
  EXPECT_FALSE(platform::MoveFile(Wide(source_->file("folder")), Wide(target_.file("folder"))));
  EXPECT_TRUE(fs::is_directory(source_->file("folder")));
  // The failed folder move creates nothing in the target; only the file a written earlier is
  // there.
  EXPECT_EQ(Names(target_.path()), (std::vector<std::string>{"a"}));
}

TEST(FileShareModes, SecondOpenerIsRefusedWhereSharingForbidsIt) {
  struct Case {
    const char* name;
    FileAccess firstAccess;
    FileShare firstShare;
    FileAccess secondAccess;
    FileShare secondShare;
    bool secondOpens;
  };
  // Each row opens the same file twice. The second open must succeed or fail as its case name
  // states, given the first opener's access and sharing.
  const Case cases[] = {
      {"writer/read-share refuses a second writer", FileAccess::Write, FileShare::Read,
       FileAccess::Write, FileShare::Read, false},
      {"writer/read-share refuses a read-share reader", FileAccess::Write, FileShare::Read,
       FileAccess::Read, FileShare::Read, false},
      {"writer/read-share admits a reader sharing everything", FileAccess::Write,
       FileShare::Read, FileAccess::Read, FileShare::ReadWrite, true},
      {"readers sharing read coexist", FileAccess::Read, FileShare::Read, FileAccess::Read,
       FileShare::Read, true},
      {"reader/read-share refuses a writer", FileAccess::Read, FileShare::Read,
       FileAccess::ReadWrite, FileShare::Read, false},
      {"no sharing refuses a reader", FileAccess::Read, FileShare::None, FileAccess::Read,
       FileShare::Read, false},
      {"full sharing admits a writer", FileAccess::ReadWrite, FileShare::ReadWrite,
       FileAccess::Write, FileShare::Read, true},
  };
  TempDir dir;
  const std::u16string path = Wide(dir.file("shared"));
  WriteFileBytes(dir.file("shared"), "keep me");
  // Each case uses fresh File objects that are closed at the end, so no open handle carries over
  // into the next row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    File first;
    ASSERT_TRUE(first.Open(path, c.firstAccess, c.firstShare, FileDisposition::OpenExisting));
    File second;
    // CreateAlways must not truncate a file it is refused.
    EXPECT_EQ(second.Open(path, c.secondAccess, c.secondShare,
                          c.secondAccess == FileAccess::Read ? FileDisposition::OpenExisting
                                                             : FileDisposition::CreateAlways),
              c.secondOpens);
    if (!c.secondOpens) {
      // A refusal is reported as EBUSY. Comparing with the original text shows the refused open
      // left the contents alone.
      EXPECT_EQ(platform::LastError(), static_cast<uint32_t>(EBUSY));
      EXPECT_EQ(ReadFileBytes(dir.file("shared")), "keep me");
    }
    second.Close();
    first.Close();
    // The text is rewritten because a second open that was admitted with CreateAlways has
    // truncated the file to empty.
    WriteFileBytes(dir.file("shared"), "keep me");
  }
  // Closing releases the file for the next writer.
  File again;
  EXPECT_TRUE(again.Open(path, FileAccess::Write, FileShare::None, FileDisposition::OpenExisting));
}

TEST(File, DispositionsReadWriteAndSize) {
  TempDir dir;
  const std::u16string path = Wide(dir.file("f"));
  File file;
  // OpenExisting fails while the file has not been created yet.
  EXPECT_FALSE(file.Open(path, FileAccess::Read, FileShare::Read, FileDisposition::OpenExisting));
  ASSERT_TRUE(file.Open(path, FileAccess::Write, FileShare::Read, FileDisposition::CreateNew));
  ASSERT_TRUE(file.Write("hello", 5));
  ASSERT_TRUE(file.Flush());
  EXPECT_EQ(file.Size(), 5);
  file.Close();
  // CreateNew on a file that now exists fails with EEXIST.
  EXPECT_FALSE(file.Open(path, FileAccess::Write, FileShare::Read, FileDisposition::CreateNew));
  EXPECT_EQ(platform::LastError(), static_cast<uint32_t>(EEXIST));

  // OpenAlways keeps the existing five bytes, so after SeekToEnd the write appends and the file
  // reads hello world.
  ASSERT_TRUE(file.Open(path, FileAccess::Write, FileShare::Read, FileDisposition::OpenAlways));
  ASSERT_TRUE(file.SeekToEnd());
  ASSERT_TRUE(file.Write(" world", 6));
  file.Close();
  std::string bytes;
  ASSERT_TRUE(platform::ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, "hello world");

  // CreateAlways truncates the existing file, so Size drops from 11 to 0.
  ASSERT_TRUE(file.Open(path, FileAccess::ReadWrite, FileShare::None, FileDisposition::CreateAlways));
  EXPECT_EQ(file.Size(), 0);
  // After the move, the open file belongs to moved and the source object reports closed.
  File moved = std::move(file);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(moved.IsOpen());
  // read starts at 1, so a successful Read at end of file has to set it to 0 rather than leave it
  // as it was. bytes still holds eleven characters, so the 4-byte buffer is large enough.
  uint32_t read = 1;
  ASSERT_TRUE(moved.Read(&bytes[0], 4, &read));
  EXPECT_EQ(read, 0u);

  // A folder is not a file.
  EXPECT_FALSE(file.Open(Wide(dir.path()), FileAccess::Read, FileShare::Read,
                         FileDisposition::OpenExisting));
  // ReadWholeFile fails for a file that does not exist.
  EXPECT_FALSE(platform::ReadWholeFile(Wide(dir.file("none")), bytes));
}

TEST(FindFiles, MatchesWildcardsIgnoringCase) {
  TempDir dir;
  for (const char* name : {"Velorin_ABCDE", "velorin_12345", "Velorin", "readme.TXT", "Ärger.txt"}) {
    WriteFileBytes(dir.file(name), "");
  }
  fs::create_directory(dir.file("Sub.dir"));
  struct Case {
    const char16_t* pattern;
    std::vector<std::string> expected;
  };
  // * matches any run of characters and ? exactly one. Five ? match both five-character suffixes,
  // while four match nothing, so ? is not optional. *.* also matches names without a dot, and the
  // . and .. entries.
  const Case cases[] = {
      {u"VELORIN_*", {"Velorin_ABCDE", "velorin_12345"}},
      {u"velorin_?????", {"Velorin_ABCDE", "velorin_12345"}},
      {u"velorin_????", {}},
      {u"*.txt", {"readme.TXT", "Ärger.txt"}},
      {u"ä*", {"Ärger.txt"}},
      {u"*.*", {".", "..", "Sub.dir", "Velorin", "Velorin_ABCDE", "readme.TXT", "velorin_12345",
                "Ärger.txt"}},
      {u"*e*.t?t", {"readme.TXT", "Ärger.txt"}},
      {u"Velorin", {"Velorin"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testutil::Narrow(c.pattern));
    std::vector<std::string> names;
    // Matching ignores case, including non-ASCII letters: ä* finds Ärger.txt.
    for (const auto& entry : platform::FindFiles(dir.wpath(), c.pattern)) {
      names.push_back(testutil::Narrow(entry.name));
      // Only Sub.dir and the . and .. entries are folders; every other name was created as a file.
      EXPECT_EQ(entry.isDirectory, names.back() == "Sub.dir" || names.back()[0] == '.');
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.expected);
  }
  // A folder that does not exist gives an empty result rather than an error.
  EXPECT_TRUE(platform::FindFiles(Wide(dir.file("missing")), u"*").empty());
}

TEST(FileExists, CountsDeniedAccessAndDanglingLinksAsPresent) {
  TempDir dir;
  EXPECT_FALSE(platform::FileExists(Wide(dir.file("nothing"))));
  // An empty path counts as absent.
  EXPECT_FALSE(platform::FileExists(u""));
  fs::create_symlink(dir.file("nothing"), dir.file("dangling"));
  // A dangling link counts as present, so the check looks at the link itself, while IsDirectory of
  // that link is false.
  EXPECT_TRUE(platform::FileExists(Wide(dir.file("dangling"))));
  EXPECT_TRUE(platform::IsDirectory(dir.wpath()));
  EXPECT_FALSE(platform::IsDirectory(Wide(dir.file("dangling"))));

  fs::create_directory(dir.file("locked"));
  WriteFileBytes(dir.file("locked/inside"), "");
  fs::permissions(dir.file("locked"), fs::perms::none);
  // If the file is still reachable through a folder with no permissions, the test runs as a
  // privileged user. The denied-access case can only be checked for an unprivileged user, where it
  // must still count as present.
  const bool privileged = testutil::PathExists(dir.file("locked/inside"));
  if (!privileged) {
    EXPECT_TRUE(platform::FileExists(Wide(dir.file("locked/inside"))));
  }
  // Gives the owner access back so the folder and its contents can be removed afterwards.
  fs::permissions(dir.file("locked"), fs::perms::owner_all);
}

TEST(CreateUniqueTempFile, CreatesPrivateDistinctFiles) {
  TempDir dir;
  const std::u16string first = platform::CreateUniqueTempFile(dir.wpath(), u"vel");
  // With or without a trailing slash, the file is created directly in the folder, as the
  // parent-path check below shows.
  const std::u16string second = platform::CreateUniqueTempFile(dir.wpath() + u"/", u"vel");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  for (const std::u16string& path : {first, second}) {
    const std::string name = fs::path(testutil::Narrow(path)).filename().string();
    SCOPED_TRACE(name);
    EXPECT_EQ(fs::path(testutil::Narrow(path)).parent_path(), fs::path(dir.path()));
    // The name is the 3-character prefix, 8 more characters and .TMP, which makes 15.
    EXPECT_EQ(name.size(), 3u + 8u + 4u);
    EXPECT_EQ(name.substr(0, 3), "vel");
    EXPECT_EQ(name.substr(11), ".TMP");
    EXPECT_EQ(fs::status(testutil::Narrow(path)).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::file_size(testutil::Narrow(path)), 0u);
  }
  // A folder that does not exist gives an empty path.
  EXPECT_TRUE(platform::CreateUniqueTempFile(Wide(dir.file("missing")), u"x").empty());
}

TEST(Folders, TempAndSpecialFoldersFollowTheEnvironment) {
  TempDir dir;
  {
    // A trailing slash on TMPDIR is dropped, and with TMPDIR unset the result is /tmp.
    ScopedEnv tmp("TMPDIR", (dir.path() + "/").c_str());
    EXPECT_EQ(platform::TempFolder(), dir.wpath());
  }
  {
    ScopedEnv tmp("TMPDIR", nullptr);
    EXPECT_EQ(platform::TempFolder(), u"/tmp");
  }
  // Windows and System have no equivalent, so their paths are empty.
  EXPECT_TRUE(platform::SpecialFolderPath(platform::SpecialFolder::Windows).empty());
  EXPECT_TRUE(platform::SpecialFolderPath(platform::SpecialFolder::System).empty());

  ScopedEnv home("HOME", dir.path().c_str());
  ScopedEnv config("XDG_CONFIG_HOME", dir.file("config").c_str());
  ScopedEnv data("XDG_DATA_HOME", nullptr);
  ScopedEnv desktop("XDG_DESKTOP_DIR", nullptr);
  using platform::SpecialFolder;
  // With XDG_DESKTOP_DIR unset and no user-dirs.dirs file, Desktop falls back to HOME/Desktop.
  // QuickLaunch without XDG_DATA_HOME falls back to HOME/.local/share/applications.
  EXPECT_EQ(platform::SpecialFolderPath(SpecialFolder::Desktop), Wide(dir.file("Desktop")));
  EXPECT_EQ(platform::SpecialFolderPath(SpecialFolder::QuickLaunch),
            Wide(dir.file(".local/share/applications")));

  fs::create_directory(dir.file("config"));
  // The file is read from XDG_CONFIG_HOME. Its comment line and other entries are skipped, and
  // $HOME in XDG_DESKTOP_DIR is expanded.
  WriteFileBytes(dir.file("config/user-dirs.dirs"),
                 "# written by the desktop\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                 "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  EXPECT_EQ(platform::SpecialFolderPath(SpecialFolder::Desktop), Wide(dir.file("Schreibtisch")));
  {
    // The environment variable takes precedence over the file, and its trailing slash is dropped.
    ScopedEnv direct("XDG_DESKTOP_DIR", "/srv/desk/");
    EXPECT_EQ(platform::SpecialFolderPath(SpecialFolder::Desktop), u"/srv/desk");
  }
  ScopedEnv dataSet("XDG_DATA_HOME", "/srv/data");
  // When XDG_DATA_HOME is set, QuickLaunch is its applications subfolder.
  EXPECT_EQ(platform::SpecialFolderPath(SpecialFolder::QuickLaunch), u"/srv/data/applications");
}

// Counts the calls so the test can tell the replacement table was used.
int g_failingCalls = 0;
bool FailingDelete(std::u16string_view) {
  ++g_failingCalls;
  // Sets EIO so the test can check that LastError reports the replacement's error unchanged.
  platform::SetLastError(EIO);
  return false;
}

TEST(FileSystemOps, ReplacedTableIsUsedUntilRestored) {
  TempDir dir;
  WriteFileBytes(dir.file("f"), "");
  // Only deleteFile is replaced in a copy of the native table; CreateDirectory below still does
  // real work.
  platform::FileSystemOps wrapped = platform::NativeFileSystemOps();
  wrapped.deleteFile = &FailingDelete;
  // Only EXPECT checks sit between installing and restoring the table, so the native table is put
  // back even when one of them fails.
  platform::SetFileSystemOps(wrapped);
  EXPECT_FALSE(platform::DeleteFile(Wide(dir.file("f"))));
  EXPECT_EQ(platform::LastError(), static_cast<uint32_t>(EIO));
  EXPECT_EQ(g_failingCalls, 1);
  EXPECT_TRUE(platform::CreateDirectory(Wide(dir.file("d"))));
  platform::SetFileSystemOps(platform::NativeFileSystemOps());
  EXPECT_EQ(platform::CurrentFileSystemOps().deleteFile, platform::NativeFileSystemOps().deleteFile);
  EXPECT_TRUE(platform::DeleteFile(Wide(dir.file("f"))));
  EXPECT_FALSE(platform::DeleteFile(Wide(dir.file("d"))));  // a folder is not a file
  // The folder created under the replaced table still exists, so creating it again fails.
  EXPECT_FALSE(platform::CreateDirectory(Wide(dir.file("d"))));
}

TEST(ExecutablePath, IsThisTestBinary) {
  // The result is compared with the canonical path, so ExecutablePath must resolve links.
  EXPECT_EQ(fs::path(testutil::Narrow(platform::ExecutablePath())),
            fs::canonical(testutil::SelfExecutable()));
  EXPECT_FALSE(platform::CurrentDirectory().empty());
}

}  // namespace
