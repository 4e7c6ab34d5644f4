// Planning: which installed files are out of date, and their new copies downloaded from every
// enabled mirror at once before the user is asked anything.
#include "download/parallel_http_file_download.h"
#include "engine/result_codes.h"
#include "engine/updater.h"
#include "engine/url_encoding.h"
#include "support/log_file.h"
#include "support/md5.h"
#include "support/system_helpers.h"
#include "support/temp_file.h"
#include "support/text_util.h"
#include "support/version.h"

std::u16string CUpdater::GetTargetFolder(std::u16string_view fileName) {
  for (const auto& record : m_config.operations) {
    if (record->GetUpdateType() != UpdateType::File) continue;
    const auto& operation = static_cast<const CUpdateConfig_Operation_File&>(*record);
    if (!EqualsNoCase(operation.name, fileName)) continue;
    // Only the first File operation of that name places the file.
    std::u16string folder;
    if (!GetFolderPath(folder, static_cast<int32_t>(operation.target))) return {};
    return folder;
  }
  return {};
}

namespace {

bool HasDigest(std::u16string_view path, std::u16string_view expected) {
  std::u16string digest;
  CMD5 md5;
  return md5.GetFileMD5(path, digest) && EqualsNoCase(digest, expected);
}

}  // namespace

bool CUpdater::PlanUpdate() {
  for (const auto& entry : m_config.files) {
    CUpdateConfig_UpdateFile& file = *entry;
    // The updater's own files cannot be replaced by the running updater.
    if (file.updater) continue;

    const std::u16string folder = GetTargetFolder(file.name);
    if (folder.empty()) {
      Fail(ResultNoTargetFolder(file.name));
      theLog.WriteLine(CLogFile::kError, u"Cann't get the target directory for file %s",
                       file.name);
      return false;
    }

    const std::u16string localPath = JoinPath(folder, file.name);
    if (FileExists(localPath)) {
      std::u16string version;
      if (HasDigest(localPath, file.md5)) {
        file.needUpdate = false;
        theLog.WriteLine(CLogFile::kInfo, u"Local %s is same with the file on update server",
                         file.name);
      } else if (GetFileVersion(localPath, version) &&
                 CompareVersions(version, file.version) > 0) {
        file.needUpdate = false;
        theLog.WriteLine(CLogFile::kInfo,
                         u"The version for local %s is higher than the file on update server",
                         file.name);
      }
    }
    if (!file.needUpdate) continue;

    theLog.WriteLine(CLogFile::kInfo, u"File %s need to update", file.name);
    CParallelHttpFileDownload download;
    int32_t nextId = 0;
    bool anyEnabled = false;
    bool anyQueued = false;
    for (const auto& server : m_config.servers) {
      if (!server->enable) continue;
      anyEnabled = true;
      const std::u16string copyPath = CreateTempFile();
      if (download.QueueFileToDownload(MirrorFileUrl(server->url, file.name), copyPath,
                                       nextId)) {
        anyQueued = true;
      }
      ++nextId;
    }
    if (!anyEnabled) {
      Fail(ResultNoDownloadServer(file.name));
      theLog.WriteLine(CLogFile::kError, u"There is no avaliable source server");
      return false;
    }
    int32_t winner = -1;
    // An empty queue answers 0 without waiting, which would pass for the first mirror's id.
    if (anyQueued) {
      download.StartQueuedDownloads(m_hSession);
      winner = download.WaitForFinishedDownload();
    }
    const std::u16string* copy = nullptr;
    if (winner != -1) {
      for (const auto& queued : download.entries) {
        if (queued->id == winner) {
          copy = &queued->localPath;
          break;
        }
      }
    }
    // A mirror can deliver a whole, well-formed response that is still not the release's
    // file; such a copy is never installed.
    if (copy == nullptr || copy->empty() || !HasDigest(*copy, file.md5)) {
      Fail(ResultDownloadFailed(file.name));
      theLog.WriteLine(CLogFile::kError, u"Failed to download file %s", file.name);
      return false;
    }
    file.downloadFile.clear();
    file.downloadFile = *copy;
    theLog.WriteLine(CLogFile::kInfo, u"Successfully to download file %s", file.name);
  }
  return true;
}
