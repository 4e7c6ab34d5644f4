// Copies of the test binary stand in for the client's processes. A copy started with
// "--velorin-child=<role>" plays that role instead of running the tests; a copy whose file name
// starts with "report" writes what it was started with (its current folder and arguments) to
// "<its path>.report" and ends, whatever its arguments.
//
// Roles: "wait" sleeps until it is ended; "window" shows a window, writes "<its path>.shown"
// once it is on screen and, when the window is asked to close, writes "<its path>.closed" and
// ends by itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support_lib/test_util.h"

namespace childproc {

// Runs the role this process was started for and returns its exit code, or -1 when this
// process is the test runner.
int RunChildRole(int argc, char** argv);

// A copy of the test binary at dir/<fileName>, ready to run.
std::string CopySelf(const testutil::TempDir& dir, const std::string& fileName);

// A name no other test (in this or a parallel binary) uses, starting with prefix.
std::string UniqueName(const std::string& prefix);

// Children started by a test, ended by force when the test is over.
class Children {
 public:
  ~Children();
  platform::ProcessId Start(const std::string& executable, const std::string& role);
  void Adopt(platform::ProcessId id) { ids_.push_back(id); }

 private:
  std::vector<platform::ProcessId> ids_;
};

// True when a live process with this id is listed under exeFile.
bool IsRunning(platform::ProcessId id);
// Every live process listed under exactly this executable file name.
std::vector<platform::ProcessId> ProcessesNamed(const std::string& exeFile);

// An X server of our own for the test binary, on a display number nobody else uses. DISPLAY
// points to it while it lives. available() is false when there is no X server program.
class VirtualDisplay {
 public:
  VirtualDisplay();
  ~VirtualDisplay();
  bool available() const { return pid_ != 0; }
  const std::string& error() const { return error_; }

 private:
  platform::ProcessId pid_ = 0;
  std::string error_;
  std::optional<std::string> previousDisplay_;
};

}  // namespace childproc
