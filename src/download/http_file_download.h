// CHttpFileDownload: one GET over the shared asynchronous HTTP session, streamed to an owner.
//
// DownloadFile starts the request and returns; everything after that happens in
// WinHttpStatusCallBack on the HTTP layer's worker thread, which turns the layer's
// notifications into FileDownloadEvents for the owner of the download's context. Body bytes
// pass through one 8192-byte receive buffer; an owner that keeps them gets them in blocks of
// 8192 bytes (the last block of a body or range shorter).
//
// Every entry point takes the downloader's recursive lock, so one downloader handles one
// thing at a time; the owner is always called with that lock held. StopDownload from another
// thread waits for a callback in progress; after it returns no event of that download reaches
// the owner.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "download/file_download.h"
#include "download/http_io_context.h"
#include "platform/http.h"
#include "platform/sync.h"
#include "support/memory_buffer.h"

class CHttpFileDownload final : public IFileDownload {
 public:
  enum State : int32_t { Idle = 0, Downloading = 1, Stopping = 2, Busy = 3 };
  static constexpr uint32_t kBufferSize = 8192;

  CHttpFileDownload();
  ~CHttpFileDownload();
  CHttpFileDownload(const CHttpFileDownload&) = delete;
  CHttpFileDownload& operator=(const CHttpFileDownload&) = delete;

  // 1 on success, 0 when the lock or the buffer cannot be had. Called before every download.
  int32_t Initialize(platform::HttpHandle session);

  int32_t DownloadFile(const std::u16string& url, CHttpIOContext* context) override;
  int32_t StopDownload() override;
  int32_t GetTaskId() override;
  // Busy when the lock cannot be had within 1000 ms.
  int32_t GetState() override;
  std::u16string GetUrl() override;
  void GetRange(uint32_t* rangeStart, uint32_t* rangeLength) override;

  // The session's status callback; context is the downloader that sent the request.
  static void WinHttpStatusCallBack(platform::HttpHandle handle, uintptr_t context,
                                    platform::HttpNotification status, void* info,
                                    uint32_t infoLength);

 private:
  uint32_t StartRequest();
  int32_t Notify(int32_t type, void* data, uint32_t size);
  uint32_t QueryResponseHeaders();
  void ResetDownloadFields();
  void SetState(int32_t state);
  void HandleStatus(platform::HttpNotification status, void* info, uint32_t infoLength);
  // Takes the lock for a callback; gives up (false) once the download is no longer running,
  // so that a StopDownload holding the lock while it closes the request is never kept waiting.
  bool LockForCallback();

  std::unique_ptr<platform::Mutex> m_hLock;
  platform::HttpHandle m_hSession = nullptr;
  platform::HttpHandle m_hConnection = nullptr;
  platform::HttpHandle m_hRequest = nullptr;
  CHttpIOContext* m_pContext = nullptr;
  std::u16string m_strUrl;
  uint32_t m_nRangeStart = 0;
  uint32_t m_nRangeLength = 0;
  int32_t m_nTaskId = 0;
  int32_t m_nState = Idle;
  CMemoryBuffer m_buffer;
  uint32_t m_nTotalReceived = 0;
  uint32_t m_nBufferFill = 0;
  uint8_t* m_pReadPosition = nullptr;
  std::u16string m_strHost;
  uint16_t m_nPort = 0;
  std::u16string m_strPath;
  bool m_bSecure = false;

  // The state as callbacks may read it without the lock (see LockForCallback), and a mark
  // that tells a live downloader from anything else passed as a callback context.
  std::atomic<int32_t> m_stateMirror{Idle};
  uint32_t m_nSignature;
};
