// A registry item of the release. Read and kept so the configuration is complete; the updater
// never changes the registry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/config_keywords.h"
#include "config/update_operation_config.h"

class CUpdateConfig_Operation_Registry final : public IUpdateOperationConfig {
 public:
  UpdateType GetUpdateType() const override { return UpdateType::Registry; }

  // One of the kRegistryRoot* values; kRegistryRootNone when none was given.
  uint32_t root = kRegistryRootNone;
  RegistryItemType type = RegistryItemType::None;
  std::u16string folder;
  std::u16string item;
  std::u16string value;
  ItemOperation operation = ItemOperation::None;

  // An unknown root name keeps whatever root the record already has.
  void SetRoot(std::u16string_view text);
  void SetType(std::u16string_view text);
  void SetFolder(std::u16string_view text);
  void SetItem(std::u16string_view text);
  void SetValue(std::u16string_view text);
  void SetOperation(std::u16string_view text);
};
