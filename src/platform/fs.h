// Files and folders.
//
// Paths are UTF-16 text. A path handed to this layer may use either '\' or '/' between its
// components (names in an update configuration are written the Windows way); the backend turns
// them into its native separator. Paths it hands back use kPathSeparator.
//
// What callers rely on:
//  - MoveFile never replaces an existing destination; it fails instead. Across volumes it
//    copies beside the destination, makes the copy durable, renames it into place without
//    replacing, and only then removes the source, so a failure leaves the source intact.
//  - FileExists counts a path whose existence cannot be checked for lack of access as present.
//  - MoveFile, DeleteFile and CreateDirectory (the operations that change an installation) go
//    through one replaceable table, FileSystemOps. Tests install a wrapper that fails the Nth
//    call to prove that every failure point rolls back; nothing else replaces it.
//  - Every failing call leaves its reason in LastError() (platform/error.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

extern const char16_t kPathSeparator;      // '/' here, '\' on Windows
extern const char16_t kExecutableSuffix[];  // "" here, ".exe" on Windows

// ---- Queries -------------------------------------------------------------------------------

bool FileExists(std::u16string_view path);
bool IsDirectory(std::u16string_view path);
// The full path of the running executable; empty text when it cannot be had.
std::u16string ExecutablePath();
// The current working directory of the process.
std::u16string CurrentDirectory();

struct FoundEntry {
  std::u16string name;  // the file name only, without folder
  bool isDirectory = false;
};
// Entries of folder whose names match pattern ('*' any run, '?' one character), ignoring
// letter case, in the order the system lists them. "." and ".." are listed as the system
// lists them when the pattern matches them. An unreadable folder gives no entries.
std::vector<FoundEntry> FindFiles(std::u16string_view folder, std::u16string_view pattern);

// ---- Changes (through the replaceable table) ----------------------------------------------

bool MoveFile(std::u16string_view from, std::u16string_view to);
bool DeleteFile(std::u16string_view path);
bool CreateDirectory(std::u16string_view path);

struct FileSystemOps {
  bool (*moveFile)(std::u16string_view from, std::u16string_view to);
  bool (*deleteFile)(std::u16string_view path);
  bool (*createDirectory)(std::u16string_view path);
};
// The table in use, and the backend's own table (for wrappers to call through to).
const FileSystemOps& CurrentFileSystemOps();
const FileSystemOps& NativeFileSystemOps();
void SetFileSystemOps(const FileSystemOps& ops);

// ---- Other changes -------------------------------------------------------------------------

// Marks a file hidden where the system has such a mark; true when the mark is set or the
// system has none (it does nothing here).
bool SetHiddenAttribute(std::u16string_view path);
// Gives a file that was just moved into an installation the access rights of an installed
// file: those of the file it replaces (previous, the old file under its backup name), or, when
// previous is empty or gone, those a newly created file gets, with running allowed when the
// file is a program. A downloaded copy is private to the user until then. Where a file takes
// its rights from its folder there is nothing to do and the call succeeds.
bool SetInstalledFileAccess(std::u16string_view path, std::u16string_view previous);
// Has the file removed at the next restart where the system can do that; here a running
// executable may simply be unlinked, so it is removed now.
bool DeleteAtRestart(std::u16string_view path);

// ---- Temporary files and special folders ---------------------------------------------------

// The user's temporary folder, without a trailing separator.
std::u16string TempFolder();
// Creates a new empty file "<folder>/<prefix><hex digits>.TMP" that did not exist before
// (exclusively, readable by the user only) and returns its path; empty text on failure.
std::u16string CreateUniqueTempFile(std::u16string_view folder, std::u16string_view prefix);

enum class SpecialFolder { Windows, System, Desktop, QuickLaunch };
// The folder, without a trailing separator; empty text when the system has no such folder.
std::u16string SpecialFolderPath(SpecialFolder which);

// ---- Open files ----------------------------------------------------------------------------

enum class FileAccess { Read, Write, ReadWrite };
// Which other openers the file admits while it is open. ShareRead lets others read but not
// write: a second writer is refused, and a reader is refused while a writer holds the file.
enum class FileShare { None, Read, ReadWrite };
enum class FileDisposition {
  OpenExisting,   // fail when missing
  OpenAlways,     // open, or create empty when missing; contents kept
  CreateAlways,   // create, or truncate an existing file
  CreateNew,      // fail when it exists
};

class File {
 public:
  constexpr File() = default;
  ~File() { Close(); }
  File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool Open(std::u16string_view path, FileAccess access, FileShare share,
            FileDisposition disposition);
  bool IsOpen() const { return handle_ != -1; }
  // Reads up to count bytes; bytesRead is 0 at the end of the file. False on a read error.
  bool Read(void* buffer, uint32_t count, uint32_t* bytesRead);
  // Writes all count bytes or fails.
  bool Write(const void* data, uint32_t count);
  bool Flush();
  bool SeekToEnd();
  // Moves the file position to offset bytes from the start.
  bool Seek(uint64_t offset);
  // The file's size in bytes, or -1 when it cannot be had.
  int64_t Size() const;
  void Close();

 private:
  intptr_t handle_ = -1;  // a descriptor here, a HANDLE on Windows
};

// Reads a whole file into bytes; false when it cannot be opened or read.
bool ReadWholeFile(std::u16string_view path, std::string& bytes);

}  // namespace platform
