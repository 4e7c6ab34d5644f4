/*
 * Builds the entry's downloader with the lock and done event that SyncDownloadFile needs,
 * returning 0 instead of throwing when an allocation fails.
 */
#include "download/parallel_queue.h"

#include "support/log_file.h"

int32_t CParallelQueue::SetDownloader() {
  try {
    downloader = std::make_unique<CSyncHttpFileDownload>();
    downloader->m_hLock = std::make_unique<platform::Mutex>();
    downloader->m_hDoneEvent = std::make_unique<platform::Event>(false);
    downloader->m_pContext = nullptr;
    return 1;
  } catch (...) {
    theLog.WriteLine(CLogFile::kError, u"Exception catched in CParallelQueue::SetDownloader");
    return 0;
  }
}
