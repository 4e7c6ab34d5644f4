/*
 * Fills a mirror record from attribute texts, parsing the network type and the flag and trimming
 * one trailing slash from the URL.
 */
#include "config/update_config_download_server.h"

void CUpdateConfig_DownloadServer::SetNetworkType(std::u16string_view text) {
  networkType = ParseNetworkType(text);
}

void CUpdateConfig_DownloadServer::SetName(std::u16string_view text) { name = text; }

void CUpdateConfig_DownloadServer::SetEnable(std::u16string_view text) { enable = ParseFlag(text); }

void CUpdateConfig_DownloadServer::SetUrl(std::u16string_view text) {
  if (!text.empty() && text.back() == u'/') text.remove_suffix(1);
  url = text;
}
