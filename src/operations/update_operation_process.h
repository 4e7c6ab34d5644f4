// Stops the client's running processes before the files are replaced, or starts one again
// afterwards. Nothing here can be undone: Rollback and Commit do nothing, so a rolled-back run
// restarts a stopped process only if the configuration's own start step already ran.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "operations/update_operation.h"
#include "platform/process.h"

class CUpdateConfig_Operation_Process;

class CUpdateOperation_Process final : public IUpdateOperation {
 public:
  // How long a process gets to end after its windows were asked to close, and again after a
  // forced end.
  static constexpr uint32_t kWaitForEndMs = 5000;
  // The exit code a forced end asks for (where the system lets the ender choose one).
  static constexpr uint32_t kTerminateExitCode = 501;
  // A process that exists but cannot be opened is looked up again at once; after this many
  // failed opens in a row the stop fails instead of spinning, and never reports success while
  // that process still runs.
  static constexpr uint32_t kMaxOpenFailures = 50;

  explicit CUpdateOperation_Process(CUpdateConfig_Operation_Process* config);

  bool Execute() override;
  bool Rollback() override;
  bool Commit() override;
  std::u16string GetDescription() override;
  IUpdateOperationConfig* GetConfig() override;

 private:
  bool FindProcessId(std::u16string_view name);
  bool StopProcess_CloseWindow(std::u16string_view name);
  bool StopProcess_TerminateProcess(std::u16string_view name);
  bool StartProcess_CreateProcess(std::u16string_view path, std::u16string_view parameters);
  static bool CollectWindow(platform::WindowHandle window, void* step);

  CUpdateConfig_Operation_Process* m_config;
  platform::ProcessId m_processId = 0;
  std::vector<platform::WindowHandle> m_windows;
};
