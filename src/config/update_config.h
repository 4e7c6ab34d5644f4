// One update as its configuration describes it: the mirrors, the release's files and the
// operations that install them, each list in the order of the file.
//
// The configuration owns every record. Records are only ever appended: never removed,
// reordered or copied, and each lives on the heap at a fixed address for as long as the
// configuration does, so planning, execution and the operation steps keep plain pointers to
// them. Iterate the lists freely; to add a record, use push_back (or the Add helpers) only.
#pragma once

#include <list>
#include <memory>

#include "config/update_config_download_server.h"
#include "config/update_config_operation_file.h"
#include "config/update_config_operation_process.h"
#include "config/update_config_operation_registry.h"
#include "config/update_config_operation_short_cut.h"
#include "config/update_config_update_file.h"
#include "config/update_operation_config.h"

class CUpdateConfig {
 public:
  CUpdateConfig() = default;
  CUpdateConfig(const CUpdateConfig&) = delete;
  CUpdateConfig& operator=(const CUpdateConfig&) = delete;

  std::list<std::unique_ptr<CUpdateConfig_DownloadServer>> servers;
  std::list<std::unique_ptr<CUpdateConfig_UpdateFile>> files;
  std::list<std::unique_ptr<IUpdateOperationConfig>> operations;

  // Append a record and hand back its (stable) address.
  CUpdateConfig_DownloadServer* AddServer(std::unique_ptr<CUpdateConfig_DownloadServer> server);
  CUpdateConfig_UpdateFile* AddFile(std::unique_ptr<CUpdateConfig_UpdateFile> file);
  IUpdateOperationConfig* AddOperation(std::unique_ptr<IUpdateOperationConfig> operation);
};
