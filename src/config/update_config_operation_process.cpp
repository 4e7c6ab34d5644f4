/*
 * Fills a Process record from configuration text: name, file and parameters are copied as given,
 * and operation and method become None when no keyword matches.
 */
#include "config/update_config_operation_process.h"

void CUpdateConfig_Operation_Process::SetName(std::u16string_view text) { name = text; }

void CUpdateConfig_Operation_Process::SetFile(std::u16string_view text) { file = text; }

void CUpdateConfig_Operation_Process::SetOperation(std::u16string_view text) {
  operation = ParseProcessOperation(text);
}

void CUpdateConfig_Operation_Process::SetMethod(std::u16string_view text) {
  method = ParseProcessMethod(text);
}

void CUpdateConfig_Operation_Process::SetPara(std::u16string_view text) { para = text; }
