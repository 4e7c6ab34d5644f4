/*
 * Fills a Registry record from configuration text, storing strings as given and parsing keywords.
 */
#include "config/update_config_operation_registry.h"

void CUpdateConfig_Operation_Registry::SetRoot(std::u16string_view text) {
  const uint32_t parsed = ParseRegistryRoot(text);
  // Only a recognised root replaces the stored one, so an empty or unknown root attribute keeps
  // the earlier value, which is kRegistryRootNone on a fresh record.
  if (parsed != kRegistryRootNone) root = parsed;
}

void CUpdateConfig_Operation_Registry::SetType(std::u16string_view text) {
  type = ParseRegistryItemType(text);
}

void CUpdateConfig_Operation_Registry::SetFolder(std::u16string_view text) { folder = text; }

void CUpdateConfig_Operation_Registry::SetItem(std::u16string_view text) { item = text; }

void CUpdateConfig_Operation_Registry::SetValue(std::u16string_view text) { value = text; }

void CUpdateConfig_Operation_Registry::SetOperation(std::u16string_view text) {
  operation = ParseItemOperation(text);
}
