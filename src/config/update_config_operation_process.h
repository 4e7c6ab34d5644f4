// Stop or start one of the client's processes.
#pragma once

#include <string>
#include <string_view>

#include "config/config_keywords.h"
#include "config/update_operation_config.h"

class CUpdateConfig_Operation_Process final : public IUpdateOperationConfig {
 public:
  UpdateType GetUpdateType() const override { return UpdateType::Process; }

  // Executable name as the process list shows it; also the label in texts and log lines.
  std::u16string name;
  // Executable to start, relative to the updater's own folder.
  std::u16string file;
  ProcessOperation operation = ProcessOperation::None;
  ProcessMethod method = ProcessMethod::None;
  // Command-line parameters for starting; may be empty.
  std::u16string para;

  void SetName(std::u16string_view text);
  void SetFile(std::u16string_view text);
  void SetOperation(std::u16string_view text);
  void SetMethod(std::u16string_view text);
  void SetPara(std::u16string_view text);
};
