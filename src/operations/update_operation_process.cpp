/*
 * Carries out one process step of an update: Execute picks among three pairings of the configured
 * operation and method, stopping a named process by asking its windows to close or by forcing it
 * to end, or starting a program that sits in the running module's directory. Both stop paths loop:
 * look up the first process whose executable name matches ignoring case, make it end, then look
 * again, so they return true only once no process of that name is found. FindProcessId leaves the
 * found id in m_processId, which CollectWindow reads during window enumeration to fill m_windows,
 * so a lookup has to come before each enumeration.
 */
#include "operations/update_operation_process.h"

#include "config/update_config_operation_process.h"
#include "platform/error.h"
#include "platform/sync.h"
#include "support/format.h"
#include "support/log_file.h"
#include "support/system_helpers.h"
#include "support/text_util.h"

CUpdateOperation_Process::CUpdateOperation_Process(CUpdateConfig_Operation_Process* config)
    : m_config(config) {}

// Any other pairing of operation and method falls through to the invalid-parameter error and
// returns false, and so does a start whose module directory cannot be had, after its own error
// line; exceptions become false as well.
bool CUpdateOperation_Process::Execute() {
  try {
    if (!m_config) {
      theLog.WriteLine(CLogFile::kError, u"Config is NULL when calling CUpdateOperation_Process::Execute");
      return false;
    }
    const ProcessOperation operation = m_config->operation;
    const ProcessMethod method = m_config->method;
    if (operation == ProcessOperation::Stop && method == ProcessMethod::CloseWindow) {
      return StopProcess_CloseWindow(m_config->name);
    }
    if (operation == ProcessOperation::Stop && method == ProcessMethod::TerminateProcess) {
      return StopProcess_TerminateProcess(m_config->name);
    }
    if (operation == ProcessOperation::Start && method == ProcessMethod::CreateProcess) {
      std::u16string folder;
      if (GetModuleDirectory(folder)) {
        // The configured file is resolved against the directory of the running module, not the
        // working directory.
        return StartProcess_CreateProcess(JoinPath(folder, m_config->file), m_config->para);
      }
      theLog.WriteLine(CLogFile::kError, u"Failed to get working directory");
    }
    theLog.WriteLine(CLogFile::kError,
                     u"Invalid config parameter when calling CUpdateOperation_Process::Execute");
    return false;
  } catch (...) {
    theLog.WriteLine(CLogFile::kError, u"Exception catached in CUpdateOperation_Process::Execute");
    return false;
  }
}

// A stopped process is not brought back: only the configuration's own start step starts it.
bool CUpdateOperation_Process::Rollback() { return true; }

bool CUpdateOperation_Process::Commit() { return true; }

std::u16string CUpdateOperation_Process::GetDescription() {
  // A null config gives an empty description instead of failing.
  if (!m_config) return {};
  switch (m_config->operation) {
    case ProcessOperation::Stop:
      return Format(u"Stop process %s", m_config->name);
    case ProcessOperation::Start:
      return Format(u"Start process %s", m_config->name);
    default:
      return {};
  }
}

IUpdateOperationConfig* CUpdateOperation_Process::GetConfig() { return m_config; }

// m_processId is cleared first, so a list with no match returns true with id 0; false is kept for
// a list that could not be read. Only the first match is taken, and the stop loops call again for
// the rest.
bool CUpdateOperation_Process::FindProcessId(std::u16string_view name) {
  m_processId = 0;
  std::vector<platform::ProcessEntry> processes;
  if (!platform::ListProcesses(processes)) {
    theLog.WriteLine(CLogFile::kError, u"Failed to call CreateToolhelp32Snapshot[%I32u]",
                     platform::LastError());
    return false;
  }
  // The list always holds at least ourselves; an empty one means it was not really read.
  if (processes.empty()) {
    theLog.WriteLine(CLogFile::kError, u"Failed to call Process32First[%I32u]",
                     platform::LastError());
    return false;
  }
  for (const platform::ProcessEntry& process : processes) {
    if (EqualsNoCase(process.exeFile, name)) {
      m_processId = process.id;
      break;
    }
  }
  return true;
}

bool CUpdateOperation_Process::StopProcess_CloseWindow(std::u16string_view name) {
  theLog.WriteLine(CLogFile::kInfo, u"Begin to stop process %s by StopProcess_CloseWindow", name);
  // Counts failed opens in a row; a successful open resets it, so only an unbroken run of failures
  // can end the stop.
  uint32_t openFailures = 0;
  for (;;) {
    if (!FindProcessId(name)) return false;
    if (m_processId == 0) {
      theLog.WriteLine(CLogFile::kInfo, u"Process %s has been stopped", name);
      return true;
    }
    theLog.WriteLine(CLogFile::kInfo, u"Process id of %s is %I32u", name, m_processId);

    platform::Process process;
    if (!process.Open(m_processId)) {
      const uint32_t error = platform::LastError();
      theLog.WriteLine(
          CLogFile::kInfo,
          u"Failed to call OpenProcess[%I32u] in CUpdateOperation_Process::StopProcess_CloseWindow[%s]",
          error, name);
      // With kMaxOpenFailures at 50, the 50th failed open in a row ends the stop with false.
      if (++openFailures >= kMaxOpenFailures) {
        theLog.WriteLine(CLogFile::kError, u"Failed to stop process %s, it can't be opened", name);
        return false;
      }
      continue;
    }
    openFailures = 0;

    // Windows are gathered afresh each round because the target id may differ; CollectWindow keeps
    // only those owned by m_processId.
    m_windows.clear();
    platform::EnumTopLevelWindows(&CUpdateOperation_Process::CollectWindow, this);
    for (const platform::WindowHandle window : m_windows) platform::PostCloseRequest(window);

    // A process that ends within 5000 ms sends the loop back to the lookup, which finds the next
    // instance of the name or none.
    if (process.Wait(kWaitForEndMs) == platform::kWaitTimeout) {
      theLog.WriteLine(CLogFile::kInfo,
                       u"Time is out when wait process %s end, Call TerminateProcess", name);
      // A forced end gets another 5000 ms; only when that also times out does the stop fail.
      process.Terminate(kTerminateExitCode);
      if (process.Wait(kWaitForEndMs) == platform::kWaitTimeout) {
        theLog.WriteLine(CLogFile::kError,
                         u"Failed to terminate process %s by using TerminateProcess", name);
        return false;
      }
    }
  }
}

bool CUpdateOperation_Process::StopProcess_TerminateProcess(std::u16string_view name) {
  theLog.WriteLine(CLogFile::kInfo, u"Begin to stop process %s by StopProcess_TerminateProcess",
                   name);
  uint32_t openFailures = 0;
  for (;;) {
    if (!FindProcessId(name)) return false;
    if (m_processId == 0) {
      theLog.WriteLine(CLogFile::kInfo, u"Process %s has been stopped", name);
      return true;
    }

    platform::Process process;
    if (!process.Open(m_processId)) {
      const uint32_t error = platform::LastError();
      theLog.WriteLine(CLogFile::kInfo,
                       u"Failed to call OpenProcess[%I32u] in "
                       u"CUpdateOperation_Process::StopProcess_TerminateProcess[%s]",
                       error, name);
      if (++openFailures >= kMaxOpenFailures) {
        theLog.WriteLine(CLogFile::kError, u"Failed to stop process %s, it can't be opened", name);
        return false;
      }
      continue;
    }
    openFailures = 0;

    // No windows are asked first: each instance is ended at once and given 5000 ms to go.
    process.Terminate(kTerminateExitCode);
    if (process.Wait(kWaitForEndMs) == platform::kWaitTimeout) {
      theLog.WriteLine(CLogFile::kError,
                       u"Failed to terminate process %s by using TerminateProcess", name);
      return false;
    }
  }
}

bool CUpdateOperation_Process::StartProcess_CreateProcess(std::u16string_view path,
                                                          std::u16string_view parameters) {
  // Only the file name part of the path is used, and only in log lines.
  const std::u16string_view exe = FileNamePart(path);
  theLog.WriteLine(CLogFile::kInfo, u"Begin to start process %s", exe);

  // The line goes to the system whole: a line it cannot take fails the start rather than
  // running a cut-off command.
  std::u16string commandLine = Format(u"\"%s\"", path);
  // Parameters follow one space after the quoted path as given, without quoting: path
  // /opt/app/client with parameters -x gives "/opt/app/client" -x.
  if (!parameters.empty()) {
    commandLine += u' ';
    commandLine += parameters;
  }
  if (!platform::StartProcess(commandLine)) {
    const uint32_t error = platform::LastError();
    theLog.WriteLine(CLogFile::kError,
                     u"Failed to call CreateProcess for %s in "
                     u"CUpdateOperation_Process::StartProcess_CreateProcess[%I32u]",
                     exe, error);
    return false;
  }
  theLog.WriteLine(CLogFile::kInfo, u"Process %s has been successfully started", exe);
  return true;
}

// Called once per top-level window with step being the object passed at enumeration; returning
// true keeps the enumeration going over every window.
bool CUpdateOperation_Process::CollectWindow(platform::WindowHandle window, void* step) {
  auto* self = static_cast<CUpdateOperation_Process*>(step);
  if (platform::WindowProcessId(window) == self->m_processId) self->m_windows.push_back(window);
  return true;
}
