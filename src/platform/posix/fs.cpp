// POSIX backend: this file may hold only POSIX code.
#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/posix/xdg_folders.h"
#include "platform/text.h"

namespace platform {

const char16_t kPathSeparator = u'/';
const char16_t kExecutableSuffix[] = u"";

namespace {

// Names from an update configuration are written with '\'; the system only knows '/'.
std::string NativePath(std::u16string_view path) {
  std::string out = ToUtf8(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

// Keeps errno across clean-up calls that may overwrite it.
class SavedErrno {
 public:
  SavedErrno() : value_(errno) {}
  ~SavedErrno() { errno = value_; }

 private:
  int value_;
};

int RetryOpen(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool WriteAll(int fd, const void* data, size_t count) {
  const char* p = static_cast<const char*>(data);
  while (count > 0) {
    const ssize_t n = ::write(fd, p, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    p += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

uint32_t RandomNumber() {
  uint32_t value = 0;
  if (getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value)) {
    return value;
  }
  // Unpredictability is not needed for a unique name, only variety: O_EXCL settles clashes.
  static std::atomic<uint32_t> counter{0};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<uint32_t>(now.tv_nsec) ^ (static_cast<uint32_t>(getpid()) << 16) ^
         counter.fetch_add(0x9E3779B9u);
}

std::string Hex8(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Makes the folder entry of a renamed or created file durable; best effort, since not every
// file system lets a folder be synced.
void SyncFolder(const std::string& folder) {
  const int fd = RetryOpen(folder.c_str(), O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Copies an open regular file into a fresh file beside `to` and returns the copy's path, or
// empty text with errno set. The copy has the source's permission bits and times and is
// flushed to disk before it is returned.
std::string CopyBeside(int source, const struct stat& info, const std::string& to) {
  const std::string folder = ParentOf(to);
  const size_t slash = to.find_last_of('/');
  const std::string name = slash == std::string::npos ? to : to.substr(slash + 1);
  std::string copy;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    copy = (folder == "/" ? std::string("/") : folder + "/") + "." + name + "." +
           Hex8(RandomNumber()) + ".part";
    fd = RetryOpen(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno != EEXIST) return {};
  }
  if (fd < 0) return {};

  bool ok = true;
  static constexpr size_t kBlock = 256 * 1024;
  std::string buffer(kBlock, '\0');
  for (;;) {
    const ssize_t n = ::read(source, buffer.data(), kBlock);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    if (!WriteAll(fd, buffer.data(), static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  if (ok) ok = ::fchmod(fd, info.st_mode & 07777) == 0;
  if (ok) {
    const timespec times[2] = {info.st_atim, info.st_mtim};
    ::futimens(fd, times);  // times are a courtesy; a failure does not spoil the copy
  }
  if (ok) ok = ::fsync(fd) == 0;
  if (::close(fd) != 0 && ok) ok = false;
  if (!ok) {
    SavedErrno keep;
    ::unlink(copy.c_str());
    return {};
  }
  return copy;
}

bool RenameNoReplace(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  // The file system cannot rename without replacing. A hard link fails on an existing name
  // just the same, so link + unlink keeps the promise for files.
  if (::link(from, to) == 0) {
    if (::unlink(from) == 0) return true;
    SavedErrno keep;
    ::unlink(to);
    return false;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return false;
  // Folders and file systems without hard links: the check and the rename are two steps, the
  // best this file system allows.
  struct stat existing{};
  if (::lstat(to, &existing) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from, to) == 0;
}

bool MoveAcrossVolumes(const std::string& from, const std::string& to) {
  const int source = RetryOpen(from.c_str(), O_RDONLY | O_NOFOLLOW, 0);
  if (source < 0) {
    if (errno == ELOOP) errno = EXDEV;  // a symbolic link is not copied across volumes
    return false;
  }
  struct stat info{};
  if (::fstat(source, &info) != 0) {
    SavedErrno keep;
    ::close(source);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    // Folders are moved only within a volume, as the system does.
    ::close(source);
    errno = EXDEV;
    return false;
  }
  struct stat existing{};
  if (::lstat(to.c_str(), &existing) == 0) {
    ::close(source);
    errno = EEXIST;
    return false;
  }
  const std::string copy = CopyBeside(source, info, to);
  ::close(source);
  if (copy.empty()) return false;
  if (!RenameNoReplace(copy.c_str(), to.c_str())) {
    SavedErrno keep;
    ::unlink(copy.c_str());
    return false;
  }
  SyncFolder(ParentOf(to));
  if (::unlink(from.c_str()) != 0) {
    // Both copies now exist. Undo the copy so that the caller sees a move that did not happen,
    // rather than a success that left the source behind.
    SavedErrno keep;
    ::unlink(to.c_str());
    return false;
  }
  return true;
}

bool NativeMoveFile(std::u16string_view from, std::u16string_view to) {
  const std::string source = NativePath(from);
  const std::string target = NativePath(to);
  if (source.empty() || target.empty()) {
    errno = ENOENT;
    return false;
  }
  if (RenameNoReplace(source.c_str(), target.c_str())) return true;
  if (errno != EXDEV) return false;
  return MoveAcrossVolumes(source, target);
}

bool NativeDeleteFile(std::u16string_view path) {
  const std::string native = NativePath(path);
  if (native.empty()) {
    errno = ENOENT;
    return false;
  }
  return ::unlink(native.c_str()) == 0;
}

bool NativeCreateDirectory(std::u16string_view path) {
  const std::string native = NativePath(path);
  if (native.empty()) {
    errno = ENOENT;
    return false;
  }
  return ::mkdir(native.c_str(), 0777) == 0;
}

constexpr FileSystemOps kNativeOps = {&NativeMoveFile, &NativeDeleteFile,
                                          &NativeCreateDirectory};
constinit FileSystemOps g_currentOps = kNativeOps;

bool WildcardMatch(std::u16string_view name, std::u16string_view pattern) {
  size_t n = 0, p = 0;
  size_t starP = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == u'?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::u16string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

std::u16string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return FromUtf8(path);
}

std::string EnvValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// The value of XDG_DESKTOP_DIR in user-dirs.dirs: a quoted path that is absolute or starts
// with $HOME. Empty text when the file or the line is missing or malformed.
std::string DesktopFromUserDirs(const std::string& home) {
  const std::string config = posix::XdgBaseFolder("XDG_CONFIG_HOME", ".config");
  if (config.empty()) return {};
  std::string bytes;
  if (!ReadWholeFile(FromUtf8(config + "/user-dirs.dirs"), bytes)) return {};
  std::string result;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string_view line(bytes.data() + start, end - start);
    start = end + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    static constexpr std::string_view kKey = "XDG_DESKTOP_DIR=";
    if (line.substr(0, kKey.size()) != kKey) continue;
    line.remove_prefix(kKey.size());
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
      line.remove_suffix(1);
    }
    if (line.size() < 2 || line.front() != '"' || line.back() != '"') continue;
    line = line.substr(1, line.size() - 2);
    std::string value;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) ++i;  // shell-style escapes
      value += line[i];
    }
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
      if (home.empty()) continue;
      value = home + value.substr(5);
    } else if (value.empty() || value.front() != '/') {
      continue;
    }
    result = value;  // the last assignment wins, as when the shell sources the file
  }
  return result;
}

std::u16string DesktopFolder() {
  std::string value = EnvValue("XDG_DESKTOP_DIR");
  if (!value.empty() && value.front() == '/') return WithoutTrailingSlash(value);
  const std::string home = posix::HomeFolder();
  value = DesktopFromUserDirs(home);
  if (!value.empty()) return WithoutTrailingSlash(value);
  if (home.empty()) return {};
  return WithoutTrailingSlash(home + "/Desktop");
}

int LockFor(FileAccess access, FileShare share) {
  // Shares are emulated with flock, which knows one shared and one exclusive kind:
  //  - no sharing at all, or a writer that lets others only read, holds the file exclusively
  //    (a second writer, and a reader that admits no other writer, are both refused);
  //  - a reader that lets others only read holds it shared (it coexists with other such
  //    readers but is refused while a writer holds the file);
  //  - an opener that lets everyone read and write takes no lock.
  if (share == FileShare::ReadWrite) return 0;
  if (share == FileShare::None || access != FileAccess::Read) return LOCK_EX | LOCK_NB;
  return LOCK_SH | LOCK_NB;
}

}  // namespace

// ---- Queries -------------------------------------------------------------------------------

bool FileExists(std::u16string_view path) {
  const std::string native = NativePath(path);
  if (native.empty()) {
    errno = ENOENT;
    return false;
  }
  if (::access(native.c_str(), F_OK) == 0) return true;
  if (errno == EACCES) return true;
  // A dangling symbolic link still occupies the name: a move onto it would fail.
  const int reason = errno;
  struct stat info{};
  if (::lstat(native.c_str(), &info) == 0) return true;
  errno = reason;
  return false;
}

bool IsDirectory(std::u16string_view path) {
  const std::string native = NativePath(path);
  struct stat info{};
  if (native.empty() || ::stat(native.c_str(), &info) != 0) {
    if (native.empty()) errno = ENOENT;
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

std::u16string ExecutablePath() {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<size_t>(n));
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  // Once the running file is unlinked (a copy scheduled for deletion) the kernel appends a
  // mark; the path the program was started from is still the one it should report.
  static constexpr std::string_view kDeleted = " (deleted)";
  if (buffer.size() > kDeleted.size() &&
      std::string_view(buffer).substr(buffer.size() - kDeleted.size()) == kDeleted &&
      ::access(buffer.c_str(), F_OK) != 0) {
    buffer.resize(buffer.size() - kDeleted.size());
  }
  return FromUtf8(buffer);
}

std::u16string CurrentDirectory() {
  std::string buffer(256, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::strlen(buffer.c_str()));
      return FromUtf8(buffer);
    }
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
}

std::vector<FoundEntry> FindFiles(std::u16string_view folder, std::u16string_view pattern) {
  std::vector<FoundEntry> entries;
  const std::string native = folder.empty() ? std::string(".") : NativePath(folder);
  DIR* dir = ::opendir(native.c_str());
  if (dir == nullptr) return entries;
  // "*.*" means every name to the system, including names without a dot.
  if (pattern == u"*.*") pattern = u"*";
  const int dirFd = ::dirfd(dir);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    std::u16string name = FromUtf8(entry->d_name);
    if (!WildcardMatch(name, pattern)) continue;
    FoundEntry found;
    found.name = std::move(name);
    if (entry->d_type == DT_DIR) {
      found.isDirectory = true;
    } else if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat info{};
      found.isDirectory = ::fstatat(dirFd, entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
    }
    entries.push_back(std::move(found));
  }
  SavedErrno keep;
  ::closedir(dir);
  return entries;
}

// ---- Changes (through the replaceable table) ----------------------------------------------

bool MoveFile(std::u16string_view from, std::u16string_view to) {
  return g_currentOps.moveFile(from, to);
}

bool DeleteFile(std::u16string_view path) { return g_currentOps.deleteFile(path); }

bool CreateDirectory(std::u16string_view path) { return g_currentOps.createDirectory(path); }

const FileSystemOps& CurrentFileSystemOps() { return g_currentOps; }

const FileSystemOps& NativeFileSystemOps() { return kNativeOps; }

void SetFileSystemOps(const FileSystemOps& ops) { g_currentOps = ops; }

// ---- Other changes -------------------------------------------------------------------------

bool SetHiddenAttribute(std::u16string_view path) {
  // No hidden mark here; the call still fails for a path that is not there.
  const std::string native = NativePath(path);
  struct stat info{};
  if (native.empty()) {
    errno = ENOENT;
    return false;
  }
  return ::lstat(native.c_str(), &info) == 0;
}

namespace {

// The process's file-creation mask, read without changing it: umask() can only be read by
// setting it, which would race with files created by other threads meanwhile.
mode_t CurrentUmask() {
  if (FILE* file = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
      unsigned mask = 0;
      if (std::sscanf(line, "Umask: %o", &mask) == 1) {
        std::fclose(file);
        return static_cast<mode_t>(mask & 0777);
      }
    }
    std::fclose(file);
  }
  return 022;
}

// A program here is an ELF executable or a script with an interpreter line.
bool LooksLikeProgram(int fd) {
  char head[4] = {};
  const ssize_t n = ::pread(fd, head, sizeof head, 0);
  if (n >= 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0) return true;
  return n >= 2 && head[0] == '#' && head[1] == '!';
}

}  // namespace

bool SetInstalledFileAccess(std::u16string_view path, std::u16string_view previous) {
  const std::string native = NativePath(path);
  if (native.empty()) {
    errno = ENOENT;
    return false;
  }
  const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  mode_t mode = 0;
  struct stat old{};
  const std::string oldNative = previous.empty() ? std::string() : NativePath(previous);
  if (!oldNative.empty() && ::stat(oldNative.c_str(), &old) == 0) {
    // The permission bits only: set-id bits are never handed on to a downloaded file.
    mode = old.st_mode & 0777;
  } else {
    mode = (LooksLikeProgram(fd) ? 0777 : 0666) & ~CurrentUmask();
  }
  const bool ok = ::fchmod(fd, mode) == 0;
  SavedErrno keep;
  ::close(fd);
  return ok;
}

bool DeleteAtRestart(std::u16string_view path) {
  // A running executable may be unlinked: its inode lives until the process ends.
  const std::string native = NativePath(path);
  if (native.empty()) {
    errno = ENOENT;
    return false;
  }
  return ::unlink(native.c_str()) == 0;
}

// ---- Temporary files and special folders ---------------------------------------------------

std::u16string TempFolder() {
  std::string folder = EnvValue("TMPDIR");
  if (folder.empty()) folder = "/tmp";
  return WithoutTrailingSlash(folder);
}

std::u16string CreateUniqueTempFile(std::u16string_view folder, std::u16string_view prefix) {
  std::string base = NativePath(folder);
  if (base.empty()) {
    errno = ENOENT;
    return {};
  }
  if (base.back() != '/') base += '/';
  base += ToUtf8(prefix);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string path = base + Hex8(RandomNumber()) + ".TMP";
    const int fd = RetryOpen(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      ::close(fd);
      return FromUtf8(path);
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

std::u16string SpecialFolderPath(SpecialFolder which) {
  switch (which) {
    case SpecialFolder::Windows:
    case SpecialFolder::System:
      errno = ENOENT;
      return {};
    case SpecialFolder::Desktop: {
      std::u16string folder = DesktopFolder();
      if (folder.empty()) errno = ENOENT;
      return folder;
    }
    case SpecialFolder::QuickLaunch: {
      const std::string data = posix::XdgBaseFolder("XDG_DATA_HOME", ".local/share");
      if (data.empty()) {
        errno = ENOENT;
        return {};
      }
      return WithoutTrailingSlash(data + "/applications");
    }
  }
  errno = EINVAL;
  return {};
}

// ---- Open files ----------------------------------------------------------------------------

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

bool File::Open(std::u16string_view path, FileAccess access, FileShare share,
                FileDisposition disposition) {
  Close();
  const std::string native = NativePath(path);
  if (native.empty()) {
    errno = ENOENT;
    return false;
  }
  int flags = access == FileAccess::Read    ? O_RDONLY
              : access == FileAccess::Write ? O_WRONLY
                                            : O_RDWR;
  switch (disposition) {
    case FileDisposition::OpenExisting:
      break;
    case FileDisposition::OpenAlways:
    case FileDisposition::CreateAlways:
      // CreateAlways truncates only once the file is ours: a file another opener refuses to
      // share must keep its contents.
      flags |= O_CREAT;
      break;
    case FileDisposition::CreateNew:
      flags |= O_CREAT | O_EXCL;
      break;
  }
  const int fd = RetryOpen(native.c_str(), flags, 0666);
  if (fd < 0) return false;
  struct stat info{};
  if (::fstat(fd, &info) != 0) {
    SavedErrno keep;
    ::close(fd);
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return false;
  }
  const int lock = LockFor(access, share);
  if (lock != 0) {
    int result;
    do {
      result = ::flock(fd, lock);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
      const bool busy = errno == EWOULDBLOCK;
      ::close(fd);
      errno = busy ? EBUSY : errno;
      return false;
    }
  }
  if (disposition == FileDisposition::CreateAlways && access != FileAccess::Read &&
      ::ftruncate(fd, 0) != 0) {
    SavedErrno keep;
    ::close(fd);
    return false;
  }
  handle_ = fd;
  return true;
}

bool File::Read(void* buffer, uint32_t count, uint32_t* bytesRead) {
  if (bytesRead != nullptr) *bytesRead = 0;
  if (handle_ == -1) {
    errno = EBADF;
    return false;
  }
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(handle_), buffer, count);
    if (n >= 0) {
      if (bytesRead != nullptr) *bytesRead = static_cast<uint32_t>(n);
      return true;
    }
    if (errno != EINTR) return false;
  }
}

bool File::Write(const void* data, uint32_t count) {
  if (handle_ == -1) {
    errno = EBADF;
    return false;
  }
  return WriteAll(static_cast<int>(handle_), data, count);
}

bool File::Flush() {
  if (handle_ == -1) {
    errno = EBADF;
    return false;
  }
  return ::fsync(static_cast<int>(handle_)) == 0;
}

bool File::SeekToEnd() {
  if (handle_ == -1) {
    errno = EBADF;
    return false;
  }
  return ::lseek(static_cast<int>(handle_), 0, SEEK_END) != static_cast<off_t>(-1);
}

bool File::Seek(uint64_t offset) {
  if (handle_ == -1) {
    errno = EBADF;
    return false;
  }
  if (offset > static_cast<uint64_t>(INT64_MAX)) {
    errno = EINVAL;
    return false;
  }
  return ::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) !=
         static_cast<off_t>(-1);
}

int64_t File::Size() const {
  struct stat info{};
  if (handle_ == -1) {
    errno = EBADF;
    return -1;
  }
  if (::fstat(static_cast<int>(handle_), &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

void File::Close() {
  if (handle_ != -1) {
    // The descriptor is gone whatever close reports; there is nothing to retry.
    ::close(static_cast<int>(handle_));
    handle_ = -1;
  }
}

bool ReadWholeFile(std::u16string_view path, std::string& bytes) {
  File file;
  if (!file.Open(path, FileAccess::Read, FileShare::ReadWrite, FileDisposition::OpenExisting)) {
    return false;
  }
  std::string out;
  const int64_t size = file.Size();
  if (size > 0) out.reserve(static_cast<size_t>(size));
  char buffer[65536];
  for (;;) {
    uint32_t n = 0;
    if (!file.Read(buffer, sizeof buffer, &n)) return false;
    if (n == 0) break;
    out.append(buffer, n);
  }
  bytes = std::move(out);
  return true;
}

}  // namespace platform
