/*
 * The test binary doubles as its own child processes for the process tests. RunChildRole picks a
 * behaviour from the executable's file name or from a "--velorin-child=" argument, and the roles
 * leave marker files next to the executable for tests to poll. CopySelf and UniqueName place
 * distinct copies of the binary. Children starts copies with a role, records their ids and ends
 * them by force in its destructor, while ProcessesNamed and IsRunning read the platform's process
 * list. VirtualDisplay starts an X server on a free display number and points DISPLAY at it until
 * it is destroyed, then restores the old value.
 */
#include "operations/child_process.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string_view>

#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "platform/ui.h"

namespace childproc {
namespace {

// Start builds the command line with this prefix and RunChildRole strips exactly this prefix to
// get the role, so both sides must use the same constant.
constexpr std::string_view kRoleFlag = "--velorin-child=";
// A child outlives a crashed test run by this long at most.
constexpr uint32_t kChildLifetimeMs = 120000;

// Joins the current folder and every argument after argv[0] with NUL bytes, so blanks and quotes
// inside arguments survive; for folder /t and arguments "a b" and c the file holds "/t\0a b\0c".
int ReportStart(int argc, char** argv) {
  std::string report = testutil::Narrow(platform::CurrentDirectory());
  for (int i = 1; i < argc; ++i) {
    report += '\0';
    report += argv[i];
  }
  testutil::WriteFileBytes(testutil::SelfExecutable() + ".report", report);
  return 0;
}

// Returns 0 only when the modal loop ends as a cancel, which is a close request handled by
// onCancel; if timer 2 ends it through End(1), the result is 3.
int ShowWindowUntilClosed() {
  platform::DialogTemplate layout;
  layout.cx = 120;
  layout.cy = 40;
  layout.caption = u"child";
  platform::Dialog dialog(layout);
  dialog.onInit = [&dialog] {
    // The first tick comes from the running loop, after the window is shown.
    dialog.Self()->SetTimer(1, 100, [&dialog](uintptr_t) {
      // Timer 1 would fire every 100 ms; killing it in its first tick writes the ".shown" marker
      // once.
      dialog.Self()->KillTimer(1);
      testutil::WriteFileBytes(testutil::SelfExecutable() + ".shown", "shown");
    });
    // Bounds the child's life when no test ever asks the window to close.
    dialog.Self()->SetTimer(2, kChildLifetimeMs, [&dialog](uintptr_t) { dialog.End(1); });
  };
  dialog.onCancel = [] {
    // The marker is written before the dialog ends, so it exists by the time the process is gone.
    testutil::WriteFileBytes(testutil::SelfExecutable() + ".closed", "closed");
    return true;
  };
  return dialog.RunModal() == platform::Dialog::kCancel ? 0 : 3;
}

}  // namespace

int RunChildRole(int argc, char** argv) {
  // Checked before the role flag, so a "report" copy reports whatever arguments it was given,
  // including none.
  if (std::filesystem::path(testutil::SelfExecutable()).filename().string().starts_with("report")) {
    return ReportStart(argc, argv);
  }
  // A process without the role flag is the test runner, which -1 signals to the caller.
  if (argc < 2 || !std::string_view(argv[1]).starts_with(kRoleFlag)) return -1;
  const std::string_view role = std::string_view(argv[1]).substr(kRoleFlag.size());
  if (role == "wait") {
    // Nothing wakes this sleep early; the child lives until it is terminated or kChildLifetimeMs
    // has passed.
    platform::SleepMilliseconds(kChildLifetimeMs);
    return 0;
  }
  // The toolkit keeps caches it never frees; ending without the exit handlers keeps the leak
  // checker of instrumented builds from reporting them.
  if (role == "window") std::_Exit(ShowWindowUntilClosed());
  // An unknown role ends with 2.
  return 2;
}

std::string UniqueName(const std::string& prefix) {
  // Seeded from std::random_device on the first call, so separate processes draw independent
  // sequences; eight characters from 36 give about 2.8e12 names.
  static std::mt19937_64 random{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name = prefix;
  for (int i = 0; i < 8; ++i) name += kDigits[random() % 36];
  return name;
}

std::string CopySelf(const testutil::TempDir& dir, const std::string& fileName) {
  const std::string path = dir.file(fileName);
  // copy_file without options throws when the target already exists, so each copy needs a fresh
  // fileName.
  std::filesystem::copy_file(testutil::SelfExecutable(), path);
  return path;
}

// Each recorded id that can still be opened is terminated, and its end is awaited for up to 5 s,
// so the children are gone when the destructor returns.
Children::~Children() {
  for (const platform::ProcessId id : ids_) {
    platform::Process process;
    if (process.Open(id)) {
      process.Terminate(0);
      process.Wait(5000);
    }
  }
}

platform::ProcessId Children::Start(const std::string& executable, const std::string& role) {
  platform::ProcessId id = 0;
  // The executable path is quoted so a folder with blanks stays one argument, as in
  // "/tmp/d/Pallisto_x" --velorin-child=wait.
  const std::string line = "\"" + executable + "\" " + std::string(kRoleFlag) + role;
  // On failure 0 is returned and nothing is recorded; tests compare the result against 0.
  if (!platform::StartProcess(testutil::Wide(line), &id)) return 0;
  ids_.push_back(id);
  return id;
}

std::vector<platform::ProcessId> ProcessesNamed(const std::string& exeFile) {
  std::vector<platform::ProcessEntry> entries;
  std::vector<platform::ProcessId> ids;
  if (!platform::ListProcesses(entries)) return ids;
  for (const platform::ProcessEntry& entry : entries) {
    // Exact, case-sensitive match on the listed executable file name.
    if (entry.exeFile == testutil::Wide(exeFile)) ids.push_back(entry.id);
  }
  return ids;
}

bool IsRunning(platform::ProcessId id) {
  std::vector<platform::ProcessEntry> entries;
  // A failed listing counts as not running.
  if (!platform::ListProcesses(entries)) return false;
  for (const platform::ProcessEntry& entry : entries) {
    if (entry.id == id) return true;
  }
  return false;
}

VirtualDisplay::VirtualDisplay() {
  const std::string server = "/usr/bin/Xvfb";
  if (!testutil::PathExists(server)) {
    error_ = "no X server program at " + server;
    return;
  }
  std::mt19937 random{std::random_device{}()};
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Display numbers are drawn from 200 to 30199.
    const int number = 200 + static_cast<int>(random() % 30000);
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    // An existing socket or lock file means another server holds that number.
    if (testutil::PathExists(socket) || testutil::PathExists("/tmp/.X" + std::to_string(number) + "-lock")) {
      continue;
    }
    platform::ProcessId id = 0;
    const std::string line = "\"" + server + "\" :" + std::to_string(number) +
                             " -nolisten tcp -screen 0 640x480x24";
    if (!platform::StartProcess(testutil::Wide(line), &id)) {
      error_ = "cannot start " + server;
      return;
    }
    // Ready once its socket is there; if it died meanwhile, another server took the number.
    const uint32_t start = platform::TickCount();
    // Polls every 20 ms for at most 10 s, stopping early if the server dies or its socket appears.
    while (platform::TickCount() - start < 10000 && IsRunning(id) && !testutil::PathExists(socket)) {
      platform::SleepMilliseconds(20);
    }
    if (IsRunning(id) && testutil::PathExists(socket)) {
      pid_ = id;
      // Saved so the destructor can restore it; when DISPLAY was unset, previousDisplay_ stays
      // empty and the destructor unsets it.
      if (const char* previous = std::getenv("DISPLAY")) previousDisplay_ = previous;
      // Processes started after this inherit the new display.
      setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);
      return;
    }
    platform::Process process;
    // The failed server is ended before the next number is tried.
    if (process.Open(id)) process.Terminate(0);
  }
  // Reached after five attempts, leaving pid_ at 0 so available() is false.
  error_ = "no display number could be had";
}

VirtualDisplay::~VirtualDisplay() {
  // Without a server of its own, DISPLAY was never changed and is left alone.
  if (!pid_) return;
  if (previousDisplay_) {
    setenv("DISPLAY", previousDisplay_->c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
  platform::Process process;
  if (process.Open(pid_)) {
    process.Terminate(0);
    process.Wait(5000);
  }
}

}  // namespace childproc
