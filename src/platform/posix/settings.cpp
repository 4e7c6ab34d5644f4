// POSIX backend: this file may hold only POSIX code.
//
// Each value is one file, <config>/<key>/<name>, holding a type line and then the value:
// "string\n" followed by the text in UTF-8. The type line lets a reader tell a value written
// in another form (by hand, or by a later version) from a missing one.
#include "platform/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "platform/fs.h"
#include "platform/posix/xdg_folders.h"
#include "platform/random.h"
#include "platform/text.h"

namespace platform {

namespace {

constexpr std::string_view kStringType = "string\n";

// The value's folder below the configuration folder, or empty text (errno set) when the key
// or name would step outside it.
bool ValuePath(std::u16string_view key, std::u16string_view name, std::string& folder,
               std::string& file) {
  const std::string base = posix::XdgBaseFolder("XDG_CONFIG_HOME", ".config");
  if (base.empty()) {
    errno = ENOENT;
    return false;
  }
  std::string relative = ToUtf8(key);
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  folder = base;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string_view part(relative.data() + start, end - start);
    if (part == "." || part == "..") {
      errno = EINVAL;
      return false;
    }
    if (!part.empty()) {
      folder += '/';
      folder += part;
    }
    start = end + 1;
  }
  const std::string leaf = ToUtf8(name);
  if (leaf.empty() || leaf == "." || leaf == ".." || leaf.find_first_of("/\\") != std::string::npos) {
    errno = EINVAL;
    return false;
  }
  file = folder + "/" + leaf;
  return true;
}

// Creates the folder chain below the configuration folder, private to the user.
bool MakeFolders(const std::string& folder) {
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string level = folder.substr(0, slash);
    if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat info{};
  if (::stat(folder.c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

SettingStatus ReadStringSetting(std::u16string_view key, std::u16string_view name,
                                std::u16string& value) {
  std::string folder, file;
  if (!ValuePath(key, name, folder, file)) return SettingStatus::Failed;
  struct stat info{};
  if (::stat(file.c_str(), &info) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? SettingStatus::Missing : SettingStatus::Failed;
  }
  if (!S_ISREG(info.st_mode)) return SettingStatus::WrongType;
  std::string bytes;
  if (!ReadWholeFile(FromUtf8(file), bytes)) {
    return errno == ENOENT ? SettingStatus::Missing : SettingStatus::Failed;
  }
  if (std::string_view(bytes).substr(0, kStringType.size()) != kStringType) {
    return SettingStatus::WrongType;
  }
  value = FromUtf8(std::string_view(bytes).substr(kStringType.size()));
  return SettingStatus::Ok;
}

bool WriteStringSetting(std::u16string_view key, std::u16string_view name,
                        std::u16string_view value) {
  std::string folder, file;
  if (!ValuePath(key, name, folder, file) || !MakeFolders(folder)) return false;

  // Written beside the value and renamed over it, so a crash leaves the old value or the new.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    uint32_t number = static_cast<uint32_t>(attempt) * 2654435761u ^ static_cast<uint32_t>(getpid());
    CryptoRandom32(number);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08X", number);
    temp = file + suffix + ".tmp";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  std::string bytes(kStringType);
  bytes += ToUtf8(value);
  bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok) ok = ::rename(temp.c_str(), file.c_str()) == 0;
  if (!ok) {
    const int reason = errno;
    ::unlink(temp.c_str());
    errno = reason;
    return false;
  }
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace platform
