/*
 * Each Add helper moves the record to the end of its list and returns the owned object's address;
 * the move leaves that address unchanged, since only the unique_ptr moved.
 */
#include "config/update_config.h"

#include <utility>

CUpdateConfig_DownloadServer* CUpdateConfig::AddServer(
    std::unique_ptr<CUpdateConfig_DownloadServer> server) {
  servers.push_back(std::move(server));
  return servers.back().get();
}

CUpdateConfig_UpdateFile* CUpdateConfig::AddFile(std::unique_ptr<CUpdateConfig_UpdateFile> file) {
  files.push_back(std::move(file));
  return files.back().get();
}

IUpdateOperationConfig* CUpdateConfig::AddOperation(
    std::unique_ptr<IUpdateOperationConfig> operation) {
  operations.push_back(std::move(operation));
  return operations.back().get();
}
