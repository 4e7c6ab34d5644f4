/*
 * Fills a release file record from configuration text: both flags are true only for "true" in any
 * letter case, and name, version and MD5 are kept verbatim.
 */
#include "config/update_config_update_file.h"

#include "config/config_keywords.h"

void CUpdateConfig_UpdateFile::SetName(std::u16string_view text) { name = text; }

void CUpdateConfig_UpdateFile::SetSystemComponent(std::u16string_view text) {
  systemComponent = ParseFlag(text);
}

void CUpdateConfig_UpdateFile::SetUpdater(std::u16string_view text) { updater = ParseFlag(text); }

void CUpdateConfig_UpdateFile::SetVersion(std::u16string_view text) { version = text; }

void CUpdateConfig_UpdateFile::SetMd5(std::u16string_view text) { md5 = text; }
