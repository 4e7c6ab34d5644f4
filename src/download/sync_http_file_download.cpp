#include "download/sync_http_file_download.h"

#include "platform/clock.h"
#include "support/log_file.h"
#include "support/mutex_lock.h"

namespace {

// A failure met while handling an event; handled like any other exception there.
struct WriteFailed {};

}  // namespace

CSyncHttpFileDownload::CSyncHttpFileDownload() = default;

CSyncHttpFileDownload::~CSyncHttpFileDownload() {
  // Stop first, then release: the Stopped event still reaches us, and once the context is in
  // the registry nothing of the old download can.
  try {
    m_downloader.StopDownload();
    CHttpIOContext::ReleaseHttpIOContext(m_pContext);
  } catch (...) {
  }
}

bool CSyncHttpFileDownload::SyncDownloadFile(platform::HttpHandle session,
                                             const std::u16string& url,
                                             const std::u16string& localPath) {
  try {
    if (!m_hLock || !m_hDoneEvent) return false;
    m_hDoneEvent->Reset();
    m_bHasFile = 0;
    m_bFinished = 0;
    m_bSucceeded = 0;
    m_strUrl = url;
    if (!localPath.empty()) {
      m_bHasFile = 1;
      m_strLocalPath = localPath;
    }
    if (m_pContext != nullptr) CHttpIOContext::ReleaseHttpIOContext(m_pContext);
    m_pContext = CHttpIOContext::AllocateNewHttpIOContext(this);
    if (m_pContext == nullptr) return false;
    if (!m_downloader.Initialize(session)) return false;
    m_nStartTick = platform::TickCount();
    m_nTaskId = m_downloader.DownloadFile(url, m_pContext);
    return m_nTaskId != 0;
  } catch (...) {
    theLog.WriteLine(CLogFile::kError, u"Exception catched in CSyncHttpFileDownload::SyncDownloadFile");
    return false;
  }
}

void CSyncHttpFileDownload::Finish(bool succeeded, bool setEndTick) {
  m_bFinished = 1;
  m_bSucceeded = succeeded ? 1 : 0;
  if (setEndTick) m_nEndTick = platform::TickCount();
  // Last: a thread woken by the event reads the fields above without the lock.
  m_hDoneEvent->Set();
}

int32_t CSyncHttpFileDownload::DownloadStatus(int32_t type, CHttpFileDownload* /*downloader*/,
                                              void* data, uint32_t size) {
  CMutexLock lock(m_hLock.get());
  try {
    if (m_hDoneEvent->IsSet()) return 1;
    switch (type) {
      case Connected:
        return 1;
      case HeadersReceived: {
        const auto* response = static_cast<const CHttpResponseInfo*>(data);
        if (response == nullptr || response->statusCode != 200) {
          Finish(false, false);
          return 0;
        }
        if (m_bHasFile &&
            !m_file.Open(m_strLocalPath, platform::FileAccess::ReadWrite, platform::FileShare::None,
                         platform::FileDisposition::CreateAlways)) {
          Finish(false, false);
          return 0;
        }
        return 1;
      }
      case DataRead:
        // Kept in the downloader's buffer, so the file is written in whole blocks.
        return 0;
      case FlushData:
        if (m_bHasFile && size > 0 && !m_file.Write(data, size)) throw WriteFailed{};
        return 1;
      case Completed:
        Finish(true, true);
        return 1;
      case Stopped:
        return 1;
      case RequestError:
      case CallFailed:
        Finish(false, true);
        return 0;
      default:
        return 1;
    }
  } catch (...) {
    theLog.WriteLine(CLogFile::kError, u"Exception catched in CSyncHttpFileDownload::DownloadStatus");
    Finish(false, false);
    return 1;
  }
}

void CSyncHttpFileDownload::StopAndCloseFile() {
  // After StopDownload has returned no event is being handled, so the file is no longer
  // written to.
  m_downloader.StopDownload();
  CMutexLock lock(m_hLock.get());
  if (m_bHasFile && m_file.IsOpen()) m_file.Close();
}
