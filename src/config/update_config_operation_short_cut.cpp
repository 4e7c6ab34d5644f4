/*
 * Fills a Shortcut record from configuration text; the icon index is -1 when the attribute is
 * empty, and unmatched keywords give None.
 */
#include "config/update_config_operation_short_cut.h"

void CUpdateConfig_Operation_ShortCut::SetTarget(std::u16string_view text) {
  target = ParseTargetFolder(text);
}

void CUpdateConfig_Operation_ShortCut::SetLink(std::u16string_view text) { link = text; }

void CUpdateConfig_Operation_ShortCut::SetIconIndex(std::u16string_view text) {
  iconIndex = ParseIconIndex(text);
}

void CUpdateConfig_Operation_ShortCut::SetOperation(std::u16string_view text) {
  operation = ParseItemOperation(text);
}
