// A shortcut of the release. Read and kept so the configuration is complete; the updater never
// creates or removes shortcuts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/config_keywords.h"
#include "config/update_operation_config.h"

class CUpdateConfig_Operation_ShortCut final : public IUpdateOperationConfig {
 public:
  UpdateType GetUpdateType() const override { return UpdateType::ShortCut; }

  TargetFolder target = TargetFolder::None;
  std::u16string link;
  // -1 when no index was given.
  int32_t iconIndex = -1;
  ItemOperation operation = ItemOperation::None;

  void SetTarget(std::u16string_view text);
  void SetLink(std::u16string_view text);
  void SetIconIndex(std::u16string_view text);
  void SetOperation(std::u16string_view text);
};
