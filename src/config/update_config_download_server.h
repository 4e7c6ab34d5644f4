// One download mirror of an update configuration.
#pragma once

#include <string>
#include <string_view>

#include "config/config_keywords.h"

class CUpdateConfig_DownloadServer {
 public:
  // Kept as read; nothing chooses mirrors by network.
  NetworkType networkType = NetworkType::None;
  std::u16string name;
  // Only enabled mirrors are downloaded from.
  bool enable = false;
  // Base URL without its trailing slash: a file's URL is url + "/" + its name.
  std::u16string url;

  void SetNetworkType(std::u16string_view text);
  void SetName(std::u16string_view text);
  void SetEnable(std::u16string_view text);
  // Drops one trailing "/", so that joining with "/" does not double it. Only one: a URL that
  // ends in "//" was written that way on purpose or by mistake, and either way keeps one.
  void SetUrl(std::u16string_view text);
};
