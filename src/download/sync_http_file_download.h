// CSyncHttpFileDownload: one download written to one local file, with an event to wait on.
//
// It owns a CHttpFileDownload, hears its events, writes the body of a 200 response to the file
// and, when the download ends, records the outcome and sets doneEvent. The outcome fields are
// always written before doneEvent is set, so a thread woken by the event may read them without
// the lock. Only a status of 200 with the whole body received counts as success.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "download/file_download_notification.h"
#include "download/http_file_download.h"
#include "download/http_io_context.h"
#include "platform/fs.h"
#include "platform/http.h"
#include "platform/sync.h"

class CSyncHttpFileDownload final : public IFileDownloadNotification {
 public:
  CSyncHttpFileDownload();
  ~CSyncHttpFileDownload();
  CSyncHttpFileDownload(const CSyncHttpFileDownload&) = delete;
  CSyncHttpFileDownload& operator=(const CSyncHttpFileDownload&) = delete;

  // True when the download has started; does not wait for it. An empty localPath discards
  // the body.
  bool SyncDownloadFile(platform::HttpHandle session, const std::u16string& url,
                        const std::u16string& localPath);
  int32_t DownloadStatus(int32_t type, CHttpFileDownload* downloader, void* data,
                         uint32_t size) override;
  // Stops the download, then closes the output file. Safe in any state and more than once.
  void StopAndCloseFile();

  // Created by CParallelQueue::SetDownloader.
  std::unique_ptr<platform::Mutex> m_hLock;
  std::unique_ptr<platform::Event> m_hDoneEvent;

  int32_t m_nTaskId = 0;
  std::u16string m_strUrl;
  uint8_t m_bHasFile = 0;
  std::u16string m_strLocalPath;
  uint32_t m_nStartTick = 0;
  uint32_t m_nEndTick = 0;
  uint8_t m_bFinished = 0;
  uint8_t m_bSucceeded = 0;
  CHttpFileDownload m_downloader;
  platform::File m_file;
  CHttpIOContext* m_pContext = nullptr;

 private:
  void Finish(bool succeeded, bool setEndTick);
};
