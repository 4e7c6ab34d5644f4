// IFileDownloadNotification: what the owner of a download hears about it.
//
// Events arrive on the HTTP layer's worker thread with the downloader's lock held. While the
// download's context is valid, every download that starts ends with exactly one Stopped, and
// before it with at most one of Completed, RequestError, CallFailed or a rejected
// HeadersReceived.
#pragma once

#include <cstdint>

class CHttpFileDownload;

enum FileDownloadEvent : int32_t {
  Connected = 0,        // null, 0
  HeadersReceived = 1,  // the CHttpResponseInfo, 0; answer 0 to reject the response
  DataRead = 2,         // the bytes just read, their count; non-zero: the owner took them
  FlushData = 3,        // the kept bytes from the buffer start, their count (may be 0)
  Completed = 4,        // null, 0
  Stopped = 5,          // null, 0; the downloader is idle afterwards
  RequestError = 6,     // the layer's platform::HttpAsyncResult, 0
  CallFailed = 7,       // null, the layer's error code
};

class IFileDownloadNotification {
 public:
  virtual int32_t DownloadStatus(int32_t type, CHttpFileDownload* downloader, void* data,
                                 uint32_t size) = 0;

 protected:
  ~IFileDownloadNotification() = default;
};
