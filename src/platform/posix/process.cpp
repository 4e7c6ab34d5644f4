// POSIX backend: this file may hold only POSIX (and X11) code.
#include "platform/process.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/sync.h"
#include "platform/text.h"

extern char** environ;

namespace platform {
namespace {

bool ReadSmallFile(const std::string& path, std::string& text) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  text.clear();
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int saved = errno;
      close(fd);
      errno = saved;
      return n == 0;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
}

std::string BaseName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The executable file name of a live process, or empty text for a process that has ended
// (or is ending) and for kernel threads, which have no executable.
std::string ExecutableNameOf(const std::string& procDir) {
  std::string stat;
  if (!ReadSmallFile(procDir + "/stat", stat)) return {};
  // "pid (comm) S ...": comm may itself hold ") ", so the state follows the last one.
  const size_t close = stat.rfind(") ");
  if (close == std::string::npos || close + 2 >= stat.size()) return {};
  const char state = stat[close + 2];
  if (state == 'Z' || state == 'X' || state == 'x') return {};

  char target[4096];
  const ssize_t length = readlink((procDir + "/exe").c_str(), target, sizeof target - 1);
  if (length > 0) {
    std::string_view path(target, static_cast<size_t>(length));
    // A running executable that was moved away or replaced keeps its old name.
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted)) path.remove_suffix(kDeleted.size());
    return BaseName(path);
  }
  // Another user's process does not show its executable; its first argument is the best
  // evidence of what it runs. Kernel threads have no arguments and stay unnamed.
  std::string arguments;
  if (!ReadSmallFile(procDir + "/cmdline", arguments)) return {};
  return BaseName(std::string_view(arguments.c_str()));
}

int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0u)); }

int PidfdSendSignal(int fd, int sig) {
  return static_cast<int>(syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0u));
}

uint64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// ---- X11 -----------------------------------------------------------------------------------

// Xlib's default error handler ends the process, and a window may vanish between being listed
// and being asked about. While a connection of ours is open, errors are only counted. The
// handler is process-wide, so the previous one is put back when the connection closes.
std::recursive_mutex g_xLock;
int g_xErrors = 0;

int CountXError(Display*, XErrorEvent*) {
  ++g_xErrors;
  return 0;
}

class XConnection {
 public:
  XConnection() : lock_(g_xLock) {
    display_ = XOpenDisplay(nullptr);
    if (display_) previous_ = XSetErrorHandler(CountXError);
  }
  ~XConnection() {
    if (!display_) return;
    XSync(display_, False);
    XSetErrorHandler(previous_);
    XCloseDisplay(display_);
  }
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  Display* get() const { return display_; }

 private:
  std::lock_guard<std::recursive_mutex> lock_;
  Display* display_ = nullptr;
  XErrorHandler previous_ = nullptr;
};

// The connection of an enumeration in progress, so that its callbacks can ask about windows
// without opening connections of their own.
Display* g_enumDisplay = nullptr;

ProcessId ReadWindowPid(Display* display, Window window) {
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  const int errorsBefore = g_xErrors;
  const int status = XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type,
                                        &format, &count, &remaining, &data);
  ProcessId pid = 0;
  if (status == Success && g_xErrors == errorsBefore && data && type == XA_CARDINAL &&
      format == 32 && count == 1) {
    // Format 32 properties come back as longs whatever the size of long.
    pid = static_cast<ProcessId>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data) XFree(data);
  return pid;
}

std::vector<Window> ChildrenOf(Display* display, Window parent) {
  Window root = 0, parentOut = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  std::vector<Window> result;
  if (XQueryTree(display, parent, &root, &parentOut, &children, &count) && children) {
    result.assign(children, children + count);
  }
  if (children) XFree(children);
  return result;
}

}  // namespace

// ---- Process list ---------------------------------------------------------------------------

bool ListProcesses(std::vector<ProcessEntry>& entries) {
  entries.clear();
  DIR* proc = opendir("/proc");
  if (!proc) return false;
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const unsigned long pid = std::strtoul(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || pid == 0 || pid > 0xFFFFFFFFul) continue;
    std::string name = ExecutableNameOf(std::string("/proc/") + entry->d_name);
    if (name.empty()) continue;
    entries.push_back({static_cast<ProcessId>(pid), FromUtf8(name)});
  }
  closedir(proc);
  return true;
}

// ---- Process -------------------------------------------------------------------------------

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

bool Process::Open(ProcessId id) {
  Close();
  if (id == 0 || id > 0x7FFFFFFFu) {
    errno = ESRCH;
    return false;
  }
  const int fd = PidfdOpen(static_cast<pid_t>(id));
  if (fd < 0) return false;
  // An open process must be one we may end: ask the kernel now with the null signal rather
  // than find out when the forced end is refused.
  if (PidfdSendSignal(fd, 0) != 0 && errno == EPERM) {
    close(fd);
    errno = EPERM;
    return false;
  }
  handle_ = fd;
  return true;
}

uint32_t Process::Wait(uint32_t timeoutMs) {
  if (handle_ == -1) {
    errno = EBADF;
    return kWaitFailed;
  }
  const uint64_t deadline = MonotonicMs() + timeoutMs;
  for (;;) {
    int pollTimeout = -1;
    if (timeoutMs != kInfinite) {
      const uint64_t now = MonotonicMs();
      pollTimeout = now >= deadline ? 0 : static_cast<int>(deadline - now);
    }
    pollfd descriptor{static_cast<int>(handle_), POLLIN, 0};
    const int ready = poll(&descriptor, 1, pollTimeout);
    if (ready > 0) return kWaitObject0;
    if (ready == 0) return kWaitTimeout;
    if (errno != EINTR) return kWaitFailed;
  }
}

bool Process::Terminate(uint32_t /*exitCode*/) {
  if (handle_ == -1) {
    errno = EBADF;
    return false;
  }
  return PidfdSendSignal(static_cast<int>(handle_), SIGKILL) == 0;
}

void Process::Close() {
  if (handle_ != -1) {
    const int saved = errno;
    close(static_cast<int>(handle_));
    errno = saved;
    handle_ = -1;
  }
}

// ---- Windows -------------------------------------------------------------------------------

bool EnumTopLevelWindows(WindowCallback callback, void* context) {
  XConnection connection;
  Display* display = connection.get();
  if (!display) return true;

  // Without a reparenting window manager the clients' windows are the root's children; with
  // one they sit one level below in frames, which carry no owner themselves.
  std::vector<Window> windows;
  for (const Window child : ChildrenOf(display, DefaultRootWindow(display))) {
    windows.push_back(child);
    if (ReadWindowPid(display, child) != 0) continue;
    for (const Window grandchild : ChildrenOf(display, child)) {
      if (ReadWindowPid(display, grandchild) != 0) windows.push_back(grandchild);
    }
  }

  Display* outer = g_enumDisplay;
  g_enumDisplay = display;
  for (const Window window : windows) {
    if (!callback(static_cast<WindowHandle>(window), context)) break;
  }
  g_enumDisplay = outer;
  return true;
}

ProcessId WindowProcessId(WindowHandle window) {
  std::lock_guard<std::recursive_mutex> lock(g_xLock);
  if (g_enumDisplay) return ReadWindowPid(g_enumDisplay, static_cast<Window>(window));
  XConnection connection;
  return connection.get() ? ReadWindowPid(connection.get(), static_cast<Window>(window)) : 0;
}

bool PostCloseRequest(WindowHandle window) {
  XConnection connection;
  Display* display = connection.get();
  if (!display || window == 0) {
    errno = ENOENT;
    return false;
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(window);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const int errorsBefore = g_xErrors;
  const Status sent = XSendEvent(display, static_cast<Window>(window), False, NoEventMask, &event);
  XSync(display, False);
  if (!sent || g_xErrors != errorsBefore) {
    errno = ENOENT;
    return false;
  }
  return true;
}

// ---- Starting ------------------------------------------------------------------------------

std::vector<std::u16string> SplitCommandLine(std::u16string_view line) {
  std::vector<std::u16string> arguments;
  const auto isBlank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  size_t pos = 0;
  const size_t n = line.size();

  // The program name knows no escapes: quoted, it runs to the next quote; bare, to a blank.
  while (pos < n && isBlank(line[pos])) ++pos;
  if (pos >= n) return arguments;
  if (line[pos] == u'"') {
    const size_t close = line.find(u'"', pos + 1);
    const size_t stop = close == std::u16string_view::npos ? n : close;
    arguments.emplace_back(line.substr(pos + 1, stop - pos - 1));
    pos = close == std::u16string_view::npos ? n : close + 1;
  } else {
    const size_t start = pos;
    while (pos < n && !isBlank(line[pos])) ++pos;
    arguments.emplace_back(line.substr(start, pos - start));
  }

  for (;;) {
    while (pos < n && isBlank(line[pos])) ++pos;
    if (pos >= n) break;
    std::u16string argument;
    bool quoted = false;
    while (pos < n) {
      const char16_t c = line[pos];
      if (!quoted && isBlank(c)) break;
      if (c == u'\\') {
        size_t count = 0;
        while (pos < n && line[pos] == u'\\') ++count, ++pos;
        if (pos < n && line[pos] == u'"') {
          // 2k backslashes before a quote are k backslashes and a quoting quote; 2k+1 are k
          // backslashes and a literal quote.
          argument.append(count / 2, u'\\');
          if (count % 2 == 1) {
            argument += u'"';
            ++pos;
          }
        } else {
          argument.append(count, u'\\');
        }
        continue;
      }
      if (c == u'"') {
        if (quoted && pos + 1 < n && line[pos + 1] == u'"') {
          argument += u'"';
          pos += 2;
          continue;
        }
        quoted = !quoted;
        ++pos;
        continue;
      }
      argument += c;
      ++pos;
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

bool StartProcess(std::u16string_view commandLine, ProcessId* id) {
  std::vector<std::u16string> arguments = SplitCommandLine(commandLine);
  if (arguments.empty() || arguments[0].empty()) {
    errno = ENOENT;
    return false;
  }
  for (char16_t& c : arguments[0]) {
    if (c == u'\\') c = u'/';
  }
  std::vector<std::string> narrow;
  narrow.reserve(arguments.size());
  for (const std::u16string& argument : arguments) narrow.push_back(ToUtf8(argument));
  std::vector<char*> argv;
  for (std::string& argument : narrow) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_init(&actions);
  // The child inherits none of our descriptors besides the standard streams, starts with
  // default signal handling, and has a session of its own so that it outlives us untouched.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

  pid_t pid = 0;
  const int error = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    errno = error;
    return false;
  }
  if (id) *id = static_cast<ProcessId>(pid);
  return true;
}

}  // namespace platform
