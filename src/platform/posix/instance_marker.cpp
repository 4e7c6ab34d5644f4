// POSIX backend: this file may hold only POSIX code.
//
// The marker is an exclusive flock on "<name>.lock" in the user's runtime folder. The kernel
// drops the lock when the process ends however it ends, so a crashed holder never blocks the
// next run; the file itself stays, since removing it would race with a new holder.
#include "platform/instance_marker.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/text.h"

namespace platform {

namespace {

// $XDG_RUNTIME_DIR belongs to the user's session. Without it, a folder of our own under /tmp:
// /tmp is shared by everyone, so the folder is accepted only when it is a real folder owned
// by this user and closed to others (it could have been planted by someone else first).
bool MarkerFolder(std::string& folder) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    folder = runtime;
    return true;
  }
  folder = "/tmp/.instance-markers-" + std::to_string(geteuid());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info{};
  if (::lstat(folder.c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
    errno = EPERM;
    return false;
  }
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return false;
  return true;
}

}  // namespace

InstanceMarker::Result InstanceMarker::Create(std::u16string_view name) {
  Close();
  const std::string leaf = ToUtf8(name);
  if (leaf.empty() || leaf == "." || leaf == ".." ||
      leaf.find_first_of("/\\") != std::string::npos) {
    errno = EINVAL;
    return Result::Failed;
  }
  std::string folder;
  if (!MarkerFolder(folder)) return Result::Failed;
  const std::string path = folder + "/" + leaf + ".lock";
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Result::Failed;
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const bool held = errno == EWOULDBLOCK;
    const int reason = errno;
    ::close(fd);
    errno = held ? EEXIST : reason;
    return held ? Result::AlreadyExisted : Result::Failed;
  }
  handle_ = fd;
  return Result::Created;
}

void InstanceMarker::Close() {
  if (handle_ != -1) {
    ::close(static_cast<int>(handle_));
    handle_ = -1;
  }
}

}  // namespace platform
