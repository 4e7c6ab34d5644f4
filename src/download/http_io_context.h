// CHttpIOContext: the request options, the response record and the owner of one download.
//
// Contexts are never destroyed while the process runs. An owner that gives its context up
// releases it; the context then stays in a process-wide registry of released contexts, and a
// download still running on it delivers nothing more to anyone, so a late notification can
// never reach an owner that has moved on.
#pragma once

#include "download/file_download_notification.h"
#include "download/http_request_info.h"
#include "download/http_response_info.h"

class CHttpIOContext {
 public:
  // A new context with empty records and the given owner (may be null), or null on failure.
  static CHttpIOContext* AllocateNewHttpIOContext(IFileDownloadNotification* owner);
  // Adds the context to the released-context registry; null or an already released context
  // is left alone. The context stays allocated.
  static void ReleaseHttpIOContext(CHttpIOContext* context);
  // True unless the context has been released.
  static bool IsHttpIOContextValid(const CHttpIOContext* context);

  CHttpRequestInfo request;
  CHttpResponseInfo response;
  IFileDownloadNotification* owner = nullptr;

 private:
  CHttpIOContext() = default;
};
