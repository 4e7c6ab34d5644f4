// Processes: the list of running processes, waiting for one to end, ending one by force,
// asking its top-level windows to close, and starting a program from a command line.
//
// What callers rely on:
//  - ListProcesses is a snapshot in the order the system lists processes. Processes that have
//    already ended (even if their parent has not collected them yet) are not listed. exeFile is
//    the file name of the executable only, without its folder.
//  - A Process opened with Open may be waited on and ended. Open fails (LastError set) when the
//    process is gone or when the caller has no right to end it, so an opened process is one
//    that Terminate can really end. Waiting and ending refer to the very process that was
//    opened, even if its id is reused meanwhile.
//  - Wait returns kWaitObject0 once the process has ended, kWaitTimeout when the time ran out
//    first, kWaitFailed when waiting itself failed.
//  - Terminate ends the process at once. The system here reports a forced end as a signal,
//    so the exit code asked for is not what the parent observes.
//  - EnumTopLevelWindows calls back synchronously on the calling thread, once per top-level
//    window of the desktop, visible or not, until the callback returns false. Without a
//    display there are no windows: it calls back never and still succeeds.
//  - PostCloseRequest asks a window to close, as the window manager's close button would, and
//    returns without waiting for the window's owner to react.
//  - StartProcess splits the command line into arguments with the Windows quoting rules (the
//    first token is the program; '\' in it stands for the path separator) and starts the program
//    directly, never through a shell, so no character in the line has a meaning beyond
//    quoting. The child gets the caller's environment and current directory, inherits no open
//    files besides the standard streams, and runs on after the caller ends. The line is passed
//    whole; a line the system cannot take fails the start.
//  - Every failing call leaves its reason in LastError() (platform/error.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using ProcessId = uint32_t;
// An opaque window id; 0 is never a window.
using WindowHandle = uintptr_t;

inline constexpr uint32_t kWaitFailed = 0xFFFFFFFFu;

struct ProcessEntry {
  ProcessId id = 0;
  std::u16string exeFile;
};

// False (LastError set) when the process list cannot be read.
bool ListProcesses(std::vector<ProcessEntry>& entries);

class Process {
 public:
  Process() = default;
  ~Process() { Close(); }
  Process(Process&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Opens the process with the rights to wait for it and to end it.
  bool Open(ProcessId id);
  bool IsOpen() const { return handle_ != -1; }
  // kWaitObject0, kWaitTimeout (platform/sync.h) or kWaitFailed.
  uint32_t Wait(uint32_t timeoutMs);
  bool Terminate(uint32_t exitCode);
  void Close();

 private:
  intptr_t handle_ = -1;  // a process descriptor here, a HANDLE on Windows
};

using WindowCallback = bool (*)(WindowHandle window, void* context);
bool EnumTopLevelWindows(WindowCallback callback, void* context);
// The id of the process that owns the window; 0 when it is not known.
ProcessId WindowProcessId(WindowHandle window);
bool PostCloseRequest(WindowHandle window);

// The arguments of a command line as the Windows rules split it (the first one by the rules
// for a program name).
std::vector<std::u16string> SplitCommandLine(std::u16string_view commandLine);
// Starts the program; id receives the new process's id when given.
bool StartProcess(std::u16string_view commandLine, ProcessId* id = nullptr);

}  // namespace platform
