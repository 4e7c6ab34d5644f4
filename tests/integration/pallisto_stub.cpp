// A stand-in for the desktop client, for whole runs of the updater and for the demo.
//
// It behaves the way the updater expects the client to: one top-level X11 window that carries
// _NET_WM_PID and ends the program cleanly on a close request. Each start and each clean end
// is appended as one line to a trace file ("--trace <file>" or $PALLISTO_STUB_TRACE), so that
// a test can tell which copy of the client ran and when:
//   started <label> pid <pid>
//   closed <label> pid <pid>
//   lost-display <label> pid <pid>   (the X server went away)
// The label says which release this copy is. A release is made by appending
// "\npallisto-stub-label=<label>\n" to the executable: the program still runs, its bytes (and
// digest) differ, and it shows the label in its title. Without such a tail the label is
// "3.1.0". Without a display the program has no window and runs until it is killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr char kLabelKey[] = "pallisto-stub-label=";

// The label written at the end of our own executable, if any. Only the tail is read: the key
// also sits in the program's constant data, which is never that close to the end of the file.
std::string ReadLabel() {
  std::string label = "3.1.0";
  const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return label;
  const off_t size = lseek(fd, 0, SEEK_END);
  const off_t start = size > 256 ? size - 256 : 0;
  char tail[257] = {};
  const ssize_t n = pread(fd, tail, 256, start);
  close(fd);
  if (n <= 0) return label;
  const std::string text(tail, static_cast<size_t>(n));
  const size_t at = text.rfind(kLabelKey);
  if (at == std::string::npos) return label;
  std::string found = text.substr(at + sizeof kLabelKey - 1);
  while (!found.empty() && (found.back() == '\n' || found.back() == '\r')) found.pop_back();
  return found.empty() ? label : found;
}

void Trace(const char* path, const std::string& event, const std::string& label) {
  if (!path || !*path) return;
  const std::string line = event + " " + label + " pid " + std::to_string(getpid()) + "\n";
  // One write on an O_APPEND descriptor: lines of several copies never interleave.
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
  close(fd);
}

const char* g_tracePath = nullptr;
std::string g_label;

// Xlib ends the program when the server connection breaks; say so in the trace first, so
// that an end nobody asked for is not mistaken for a clean one.
int OnDisplayLost(Display*) {
  Trace(g_tracePath, "lost-display", g_label);
  _exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  const char* tracePath = std::getenv("PALLISTO_STUB_TRACE");
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--trace") == 0) tracePath = argv[i + 1];
  }
  const std::string label = ReadLabel();

  g_tracePath = tracePath;
  g_label = label;
  XSetIOErrorHandler(OnDisplayLost);
  Display* display = XOpenDisplay(nullptr);
  Trace(tracePath, "started", label);
  if (!display) {
    for (;;) pause();
  }

  const int screen = DefaultScreen(display);
  const Window window =
      XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 360, 120, 1,
                          BlackPixel(display, screen), WhitePixel(display, screen));
  const std::string title = "Pallisto " + label;
  XStoreName(display, window, title.c_str());
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()),
                  static_cast<int>(title.size()));
  const long pid = getpid();
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  XClassHint hint{const_cast<char*>("pallisto"), const_cast<char*>("Pallisto")};
  XSetClassHint(display, window, &hint);
  Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &deleteWindow, 1);
  XSelectInput(display, window, ExposureMask);
  XMapWindow(display, window);
  XFlush(display);

  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == Expose && event.xexpose.count == 0) {
      XDrawString(display, window, DefaultGC(display, screen), 20, 60, title.c_str(),
                  static_cast<int>(title.size()));
    } else if (event.type == ClientMessage &&
               static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) {
      break;
    }
  }
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  Trace(tracePath, "closed", label);
  return 0;
}
