#include "operations/update_operation_file.h"

#include "config/update_config_operation_file.h"
#include "platform/fs.h"
#include "support/format.h"
#include "support/identifiers.h"
#include "support/log_file.h"
#include "support/system_helpers.h"
#include "support/text_util.h"

namespace {

// With 36^4 names a free one turns up at once; the bound only keeps a broken random source
// from spinning for ever.
constexpr int kMaxBackupNameDraws = 10000;

enum class Outcome { kDone, kRefused, kFailed };

// Runs one sub-step. A failure of the file system (or anything thrown) is reported with the
// sub-step's one ERR line; a refusal has already said why.
template <typename Body>
bool Guarded(std::u16string_view method, std::u16string_view name, Body body) {
  Outcome outcome = Outcome::kFailed;
  try {
    outcome = body();
  } catch (...) {
  }
  if (outcome == Outcome::kFailed) {
    theLog.WriteLine(CLogFile::kError, u"Exception catached in CUpdateOperation_File::%s for %s",
                     method, name);
  }
  return outcome == Outcome::kDone;
}

}  // namespace

CUpdateOperation_File::CUpdateOperation_File(CUpdateConfig_Operation_File* config,
                                             std::u16string newFile)
    : m_config(config), m_newFile(std::move(newFile)) {}

bool CUpdateOperation_File::Execute() {
  if (!m_config) {
    theLog.WriteLine(CLogFile::kError, u"Config is NULL when calling CUpdateOperation_File::Execute");
    return false;
  }
  switch (m_config->operation) {
    case ItemOperation::Append:
      return CheckOverwrite() && BackupOldFile() && CopyNewFile();
    case ItemOperation::Delete:
      return BackupOldFile();
    default:
      return false;
  }
}

bool CUpdateOperation_File::Rollback() {
  if (!m_config) return false;
  switch (m_config->operation) {
    case ItemOperation::Append:
      return DeleteNewFile() && RestoreOldFile();
    case ItemOperation::Delete:
      return RestoreOldFile();
    default:
      return false;
  }
}

bool CUpdateOperation_File::Commit() {
  try {
    if (!m_config) return true;
    const std::u16string& backup = m_config->backupFile;
    if (!backup.empty() && FileExists(backup) && platform::DeleteFile(backup)) {
      m_backedUp = false;
      theLog.WriteLine(CLogFile::kInfo, u"Old version file %s has been deleted", m_config->name);
    }
  } catch (...) {
    // A backup that cannot be deleted stays beside the file; the update itself is final.
  }
  return true;
}

std::u16string CUpdateOperation_File::GetDescription() {
  if (!m_config) return {};
  switch (m_config->operation) {
    case ItemOperation::Append:
      return Format(u"Update file %s to new version", m_config->name);
    case ItemOperation::Delete:
      return Format(u"Delete old version file %s", m_config->name);
    default:
      return {};
  }
}

IUpdateOperationConfig* CUpdateOperation_File::GetConfig() { return m_config; }

bool CUpdateOperation_File::GetTargetPath(std::u16string& folder, std::u16string& target) const {
  folder.clear();
  target.clear();
  // A folder kind the system does not have gives no folder; joining the name to nothing would
  // aim at the root of the file system instead.
  if (!GetFolderPath(folder, static_cast<int32_t>(m_config->target)) || folder.empty()) {
    return false;
  }
  target = JoinPath(folder, m_config->name);
  return true;
}

bool CUpdateOperation_File::CheckOverwrite() {
  return Guarded(u"CheckOverwrite", m_config->name, [this] {
    std::u16string folder, target;
    if (!GetTargetPath(folder, target)) return Outcome::kFailed;
    if (FileExists(target) && !m_config->overwrite) {
      theLog.WriteLine(CLogFile::kError, u"File %s can't be overwrited", m_config->name);
      return Outcome::kRefused;
    }
    return Outcome::kDone;
  });
}

bool CUpdateOperation_File::BackupOldFile() {
  return Guarded(u"BackupOldFile", m_config->name, [this] {
    std::u16string folder, target;
    if (!GetTargetPath(folder, target)) return Outcome::kFailed;
    if (!FileExists(target)) return Outcome::kDone;

    // A name that is taken is never reused: the move below would refuse it anyway, but the
    // other file may be an earlier backup that must survive.
    std::u16string backup;
    int draws = 0;
    do {
      if (++draws > kMaxBackupNameDraws) return Outcome::kFailed;
      backup = JoinPath(folder, Format(u"%s_%s.bak", m_config->name, RandomString(4, false)));
    } while (FileExists(backup));

    if (!platform::MoveFile(target, backup)) return Outcome::kFailed;
    m_config->backupFile = backup;
    theLog.WriteLine(CLogFile::kInfo, u"Old version file %s has been backuped", m_config->name);
    m_backedUp = true;
    return Outcome::kDone;
  });
}

bool CUpdateOperation_File::CopyNewFile() {
  return Guarded(u"CopyNewFile", m_config->name, [this] {
    std::u16string folder, target;
    if (!GetTargetPath(folder, target)) return Outcome::kFailed;
    // Moved, not copied: no copy of the new version is left in the temporary folder.
    if (m_newFile.empty() || !platform::MoveFile(m_newFile, target)) return Outcome::kFailed;
    m_copied = true;
    // The downloaded copy is private to the user; in place it must be usable as the old file
    // was (a program must still run). If that fails the rollback removes it again.
    if (!platform::SetInstalledFileAccess(target, m_backedUp ? m_config->backupFile : u"")) {
      return Outcome::kFailed;
    }
    theLog.WriteLine(CLogFile::kInfo, u"New version file %s has been copyed", m_config->name);
    return Outcome::kDone;
  });
}

bool CUpdateOperation_File::DeleteNewFile() {
  return Guarded(u"DeleteNewFile", m_config->name, [this] {
    if (m_copied) {
      std::u16string folder, target;
      if (!GetTargetPath(folder, target)) return Outcome::kFailed;
      if (FileExists(target) && !platform::DeleteFile(target)) return Outcome::kFailed;
      m_copied = false;
    }
    theLog.WriteLine(CLogFile::kInfo, u"New version file %s has been deleted", m_config->name);
    return Outcome::kDone;
  });
}

bool CUpdateOperation_File::RestoreOldFile() {
  return Guarded(u"RestoreOldFile", m_config->name, [this] {
    if (m_backedUp && !m_config->backupFile.empty() && FileExists(m_config->backupFile)) {
      std::u16string folder, target;
      if (!GetTargetPath(folder, target)) return Outcome::kFailed;
      if (!platform::MoveFile(m_config->backupFile, target)) return Outcome::kFailed;
      m_backedUp = false;
    }
    theLog.WriteLine(CLogFile::kInfo, u"Old version file %s has been restored", m_config->name);
    return Outcome::kDone;
  });
}
