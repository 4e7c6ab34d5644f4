// Execution: the configured operations turned into steps, run one by one while the dialog
// shows them, then all committed or all rolled back, last first.
#include <vector>

#include "engine/result_codes.h"
#include "engine/updater.h"
#include "operations/update_operation_file.h"
#include "operations/update_operation_process.h"
#include "platform/clock.h"
#include "support/log_file.h"
#include "support/text_util.h"
#include "ui/labeled_progress_ctrl.h"
#include "ui/status_edit.h"

std::unique_ptr<IUpdateOperation> CUpdater::CreateStep(IUpdateOperationConfig* record,
                                                       const std::u16string& newFile) {
  switch (record->GetUpdateType()) {
    case UpdateType::Process:
      return std::make_unique<CUpdateOperation_Process>(
          static_cast<CUpdateConfig_Operation_Process*>(record));
    case UpdateType::File:
      return std::make_unique<CUpdateOperation_File>(
          static_cast<CUpdateConfig_Operation_File*>(record), newFile);
    default:
      return nullptr;
  }
}

namespace {

std::u16string FailedStepCode(IUpdateOperation& step) {
  IUpdateOperationConfig* record = step.GetConfig();
  if (record == nullptr) return kResultOperationWithoutConfig;
  switch (record->GetUpdateType()) {
    case UpdateType::Process: {
      const auto* process = static_cast<const CUpdateConfig_Operation_Process*>(record);
      return ResultOperationFailed(static_cast<uint32_t>(process->operation), process->name);
    }
    case UpdateType::File: {
      const auto* file = static_cast<const CUpdateConfig_Operation_File*>(record);
      return ResultOperationFailed(static_cast<uint32_t>(file->operation), file->name);
    }
    default:
      return kResultUnknownUpdateType;
  }
}

}  // namespace

bool CUpdater::ExecuteUpdate(CLabeledProgressCtrl& progress, CStatusEdit& status) {
  std::vector<std::unique_ptr<IUpdateOperation>> steps;
  bool success = true;
  bool interrupted = false;
  const auto noteException = [&] {
    success = false;
    if (interrupted) return;
    interrupted = true;
    m_strResult = ResultAfterException(m_strResult);
    theLog.WriteLine(CLogFile::kError, u"Exception catached in CUpdater::ExecuteUpdate");
  };

  try {
    for (const auto& owned : m_config.operations) {
      IUpdateOperationConfig* record = owned.get();
      std::u16string newFile;
      if (record->GetUpdateType() == UpdateType::File) {
        const auto& operation = static_cast<const CUpdateConfig_Operation_File&>(*record);
        const CUpdateConfig_UpdateFile* entry = nullptr;
        for (const auto& file : m_config.files) {
          if (EqualsNoCase(file->name, operation.name)) {
            entry = file.get();
            break;
          }
        }
        if (entry == nullptr) {
          // Nothing has run yet, so there is nothing to undo.
          m_strResult = ResultNoFileConfig(operation.name);
          m_release.ReportResult(m_strResult);
          theLog.WriteLine(CLogFile::kError, u"Can't get config for file %s", operation.name);
          return false;
        }
        if (!entry->needUpdate) continue;  // already current
        newFile = entry->downloadFile;
      }
      if (auto step = CreateStep(record, newFile)) steps.push_back(std::move(step));
    }
  } catch (...) {
    // None of the steps has run: they are dropped without Commit or Rollback.
    steps.clear();
    noteException();
  }

  if (!interrupted) {
    try {
      progress.SendMessage(PBM_SETSTEP, 1, 0);
      progress.SendMessage(PBM_SETRANGE32, 0, static_cast<intptr_t>(steps.size()));
      for (auto& step : steps) {
        status.SetWindowText(step->GetDescription());
        status.UpdateWindow();
        success = step->Execute();
        platform::SleepMilliseconds(kStepPauseMs);
        if (!success) {
          m_strResult = FailedStepCode(*step);
          break;
        }
        progress.SendMessage(PBM_STEPIT, 0, 0);
        progress.UpdateWindow();
      }
    } catch (...) {
      noteException();
    }
  }

  // Every step is visited, last first, each on its own guard: an exception in one step must
  // not leave the steps before it half old and half new. Commit only when every step ran
  // without trouble; commits cannot be undone, so an exception during them does not turn
  // the walk into a rollback.
  const bool commit = success;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    try {
      if (commit) {
        (*it)->Commit();
      } else {
        (*it)->Rollback();
      }
    } catch (...) {
      noteException();
    }
  }

  try {
    m_release.ReportResult(m_strResult);
  } catch (...) {
    // The dialog must learn the outcome even when the report could not be sent.
  }
  return success;
}
