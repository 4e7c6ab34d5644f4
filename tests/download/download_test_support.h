// Shared pieces of the download tests: sessions on the real HTTP layer and an owner that
// records every event it hears.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "download/file_download_notification.h"
#include "download/http_file_download.h"
#include "platform/http.h"

namespace dltest {

// The process's session with the downloader's callback, as the updater opens it.
platform::HttpHandle Session();
// A session of its own, for tests that change its limits or trusted authorities.
platform::HttpHandle NewSession();

class RecordingOwner : public IFileDownloadNotification {
 public:
  struct Event {
    int32_t type;
    uint32_t size;
  };

  int32_t DownloadStatus(int32_t type, CHttpFileDownload* downloader, void* data,
                         uint32_t size) override;

  // Waits for Stopped; false after the time-out.
  bool WaitStopped(int timeoutMs = 20000);
  // Waits until at least this many body bytes have been seen.
  bool WaitBytes(size_t bytes, int timeoutMs = 20000);
  std::vector<Event> Events() const;
  std::vector<int32_t> Types() const;
  std::vector<uint32_t> FlushSizes() const;
  std::string Body() const;
  uint16_t Status() const;
  uint32_t ErrorCode() const;

  int32_t acceptHeaders = 1;
  bool keepBytes = true;  // answer 0 to DataRead, so the downloader keeps and flushes them

 private:
  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::vector<Event> events_;
  std::string body_;
  size_t seen_ = 0;
  uint16_t status_ = 0;
  uint32_t error_ = 0;
  bool stopped_ = false;
};

}  // namespace dltest
