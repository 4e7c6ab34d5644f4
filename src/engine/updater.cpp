#include "engine/updater.h"

#include "config/update_config_reader.h"
#include "download/http_file_download.h"
#include "download/parallel_http_file_download.h"
#include "engine/result_codes.h"
#include "support/log_file.h"
#include "support/temp_file.h"
#include "ui/velorin_dlg.h"

namespace {

constexpr int32_t kConfigDownloadId = 501;

}  // namespace

CUpdater::CUpdater() {
  m_hSession = platform::HttpOpenSession(kUserAgent);
  if (m_hSession != nullptr) {
    platform::HttpSetStatusCallback(m_hSession, &CHttpFileDownload::WinHttpStatusCallBack);
  }
  m_release.m_hSession = m_hSession;
  m_strResult = kResultSuccess;
}

// The session is deliberately left open: late notifications of downloads that were given up
// may still arrive while the process ends, and the session ends with it.
CUpdater::~CUpdater() = default;

void CUpdater::RunUpdate() { Run(nullptr); }

void CUpdater::RunUpdate(std::u16string_view localConfig) { Run(&localConfig); }

void CUpdater::Fail(std::u16string code) { m_strResult = std::move(code); }

void CUpdater::Run(const std::u16string_view* localConfig) {
  const bool obtained = [&] {
    auto download = std::make_unique<CParallelHttpFileDownload>();
    if (m_hSession == nullptr) {
      Fail(kResultNoSession);
      theLog.WriteLine(CLogFile::kInfo, u"Http session is null");
      return false;
    }
    std::u16string configPath;
    if (localConfig == nullptr) {
      theLog.WriteLine(CLogFile::kInfo, u"Begin to download update config");
      // Left in the temporary folder after the run, like every download of the run.
      configPath = CreateTempFile();
      if (!download->QueueFileToDownload(m_release.m_strConfigUrl, configPath,
                                         kConfigDownloadId)) {
        Fail(kResultConfigNotQueued);
        theLog.WriteLine(CLogFile::kError,
                         u"Failed to call QueueFileToDownload when download update config xml");
        return false;
      }
      download->StartQueuedDownloads(m_hSession);
      if (download->WaitForFinishedDownload() != kConfigDownloadId) {
        Fail(kResultConfigNotDownloaded);
        theLog.WriteLine(CLogFile::kError, u"Failed to download update config");
        return false;
      }
      theLog.WriteLine(CLogFile::kInfo, u"Successfully to download update config");
    } else {
      theLog.WriteLine(CLogFile::kInfo, u"Use local update config xml");
      configPath = *localConfig;
    }
    if (!ReadDownloadServers(configPath, m_config) || !ReadUpdateFiles(configPath, m_config) ||
        !ReadUpdateOperations(configPath, m_config)) {
      Fail(kResultConfigNotParsed);
      theLog.WriteLine(CLogFile::kError, u"Failed to parse update config");
      return false;
    }
    theLog.WriteLine(CLogFile::kInfo, u"Successfully to parse update config");
    return true;
  }();

  if (!obtained || !PlanUpdate()) {
    m_release.ReportResult(m_strResult);
    return;
  }

  // From here on the dialog's button decides: ExecuteUpdate reports by itself, and a dialog
  // closed before the button (or one that cannot be shown) ends the run without a report.
  CVelorinDlg dialog;
  dialog.m_pUpdater = this;
  dialog.DoModal();
}
