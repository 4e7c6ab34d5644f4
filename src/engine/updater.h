// CUpdater: the update engine, one run from the configuration to the result report.
//
// One instance lives inside the application object for the whole process. Its constructor
// opens the process's one asynchronous HTTP session (during static construction, before the
// command line is read); the session is never closed and ends with the process. A run either
// reaches the update dialog, whose button executes the update and sends the report, or fails
// first, sets its result code (engine/result_codes.h), logs one line and sends the report.
//
// RunUpdate, planning and the dialog run on the main thread; the dialog calls ExecuteUpdate
// on a thread of its own while the main thread waits in the dialog, so the two never touch
// the configuration at the same time.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "config/update_config.h"
#include "engine/release_check.h"
#include "operations/update_operation.h"
#include "platform/http.h"
#include "ui/update_executor.h"

class CUpdater : public IUpdateExecutor {
 public:
  // The user agent of every request the updater sends.
  static constexpr char16_t kUserAgent[] = u"WinHttp Client (Tessiva)/0.1";
  // The pause after each step of the execution, so that the user can follow the steps.
  static constexpr uint32_t kStepPauseMs = 600;

  CUpdater();
  ~CUpdater() override;
  CUpdater(const CUpdater&) = delete;
  CUpdater& operator=(const CUpdater&) = delete;

  // Release-check mode: the configuration is downloaded from the URL of the service's reply.
  void RunUpdate();
  // Local mode: the configuration is read from this file (an empty path is a path that
  // cannot be read, not a request for the release-check mode).
  void RunUpdate(std::u16string_view localConfig);

  // Decides which files are out of date and downloads them; false after the first failure,
  // with m_strResult set.
  bool PlanUpdate();
  // The folder of the first File operation with this name, or empty text.
  std::u16string GetTargetFolder(std::u16string_view fileName);
  // Runs the steps, commits or rolls back all of them, and sends the report.
  bool ExecuteUpdate(CLabeledProgressCtrl& progress, CStatusEdit& status) override;

  platform::HttpHandle m_hSession = nullptr;
  CReleaseCheck m_release;
  CUpdateConfig m_config;
  std::u16string m_strResult;

 protected:
  // The one place where an execution step is made from its record (newFile: the downloaded
  // copy, for File operations). A subclass may wrap the steps it makes.
  virtual std::unique_ptr<IUpdateOperation> CreateStep(IUpdateOperationConfig* record,
                                                       const std::u16string& newFile);

 private:
  void Run(const std::u16string_view* localConfig);
  // Records the code of the failure that ends the run.
  void Fail(std::u16string code);
};
