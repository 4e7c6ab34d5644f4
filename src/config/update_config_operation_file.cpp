/*
 * Fills a File operation record from configuration text; target, overwrite and operation go
 * through the keyword parsers, so unknown words give None or false.
 */
#include "config/update_config_operation_file.h"

void CUpdateConfig_Operation_File::SetName(std::u16string_view text) { name = text; }

void CUpdateConfig_Operation_File::SetTarget(std::u16string_view text) {
  target = ParseTargetFolder(text);
}

void CUpdateConfig_Operation_File::SetOverwrite(std::u16string_view text) {
  overwrite = ParseFlag(text);
}

void CUpdateConfig_Operation_File::SetOperation(std::u16string_view text) {
  operation = ParseItemOperation(text);
}
