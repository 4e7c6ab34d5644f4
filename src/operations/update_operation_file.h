// Installs one downloaded file in place of the old one, or removes an old file, so that the
// change can be undone until the run ends.
//
// The old file is never deleted by Execute: it is moved to a backup "<name>_XXXX.bak" beside it
// (same folder, so the move never crosses a volume). Commit deletes the backup; Rollback
// removes the new file and moves the backup back. The backup path is kept in the record, not
// here, so that whoever holds the record can find it. The downloaded copy is moved, not
// copied, into place.
#pragma once

#include <string>

#include "operations/update_operation.h"

class CUpdateConfig_Operation_File;

class CUpdateOperation_File final : public IUpdateOperation {
 public:
  // config is borrowed and may be null; newFile is the downloaded copy (may be empty).
  CUpdateOperation_File(CUpdateConfig_Operation_File* config, std::u16string newFile);

  bool Execute() override;
  bool Rollback() override;
  bool Commit() override;
  std::u16string GetDescription() override;
  IUpdateOperationConfig* GetConfig() override;

 private:
  bool CheckOverwrite();
  bool BackupOldFile();
  bool CopyNewFile();
  bool DeleteNewFile();
  bool RestoreOldFile();

  // The folder of the configured kind and the file's path in it; false when the system has no
  // folder of that kind.
  bool GetTargetPath(std::u16string& folder, std::u16string& target) const;

  CUpdateConfig_Operation_File* m_config;
  std::u16string m_newFile;
  bool m_backedUp = false;  // the old file sits at the record's backupFile because of us
  bool m_copied = false;    // the new file sits at the target path because of us
};
