// CParallelHttpFileDownload: the one door through which the program downloads anything.
//
// Queue one or more (URL, local file, id) entries, start them all at once over the shared
// session, then block until one has succeeded: its id comes back and every other download is
// stopped with its file closed. -1 means every entry failed; 0 that nothing was queued. There
// is no limit on how many entries run at once. A queue object serves one wait only.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "download/parallel_queue.h"
#include "platform/http.h"
#include "platform/sync.h"

class CParallelHttpFileDownload {
 public:
  CParallelHttpFileDownload() = default;
  ~CParallelHttpFileDownload();
  CParallelHttpFileDownload(const CParallelHttpFileDownload&) = delete;
  CParallelHttpFileDownload& operator=(const CParallelHttpFileDownload&) = delete;

  // 1 when queued, 0 otherwise. An empty localPath reads and discards the body.
  int32_t QueueFileToDownload(const std::u16string& url, const std::u16string& localPath,
                              int32_t id);
  void StartQueuedDownloads(platform::HttpHandle session);
  // The winner's id; -1 when no entry succeeded; 0 at once when nothing was queued.
  int32_t WaitForFinishedDownload();

  // The queue in the order of QueueFileToDownload; walk it after the wait to find the
  // winner's localPath.
  std::list<std::unique_ptr<CParallelQueue>> entries;

 private:
  CParallelQueue* PickFinishedDownload(uint32_t index);

  std::vector<platform::Event*> m_waitEvents;
  uint32_t m_nWaitCount = 0;
};
