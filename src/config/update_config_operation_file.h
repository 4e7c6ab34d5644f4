// Install, replace or delete one file of the release in its target folder.
#pragma once

#include <string>
#include <string_view>

#include "config/config_keywords.h"
#include "config/update_operation_config.h"

class CUpdateConfig_Operation_File final : public IUpdateOperationConfig {
 public:
  UpdateType GetUpdateType() const override { return UpdateType::File; }

  // Relative to the target folder; the same key as CUpdateConfig_UpdateFile::name.
  std::u16string name;
  TargetFolder target = TargetFolder::None;
  // An existing file may be replaced.
  bool overwrite = false;
  ItemOperation operation = ItemOperation::None;
  // Where the old file was moved; empty until the step made a backup. Commit deletes it,
  // rollback puts it back.
  std::u16string backupFile;

  void SetName(std::u16string_view text);
  void SetTarget(std::u16string_view text);
  void SetOverwrite(std::u16string_view text);
  void SetOperation(std::u16string_view text);
};
