/*
 * Runs queued downloads side by side until one succeeds: StartQueuedDownloads starts each entry's
 * CSyncHttpFileDownload and packs the done events of those that started into m_waitEvents, and
 * WaitForFinishedDownload waits on them until PickFinishedDownload finds a success. Failed
 * downloads leave the wait set as they finish; the first success stops every download and closes
 * its file.
 */
#include "download/parallel_http_file_download.h"

#include <span>

#include "support/log_file.h"

// Each download is stopped and its file closed before the entry and its downloader are destroyed;
// an exception for one entry is logged and the rest are still handled.
CParallelHttpFileDownload::~CParallelHttpFileDownload() {
  for (auto& entry : entries) {
    try {
      if (entry && entry->downloader) {
        entry->downloader->StopAndCloseFile();
        entry->downloader->m_file.Close();
      }
      entry.reset();
    } catch (...) {
      theLog.WriteLine(CLogFile::kError,
                       u"Exception catched in CParallelHttpFileDownload::~CParallelHttpFileDownload");
    }
  }
  entries.clear();
}

int32_t CParallelHttpFileDownload::QueueFileToDownload(const std::u16string& url,
                                                       const std::u16string& localPath, int32_t id) {
  try {
    auto entry = std::make_unique<CParallelQueue>();
    if (!entry->SetDownloader()) return 0;
    entry->url = url;
    entry->hasFile = localPath.empty() ? 0 : 1;
    if (entry->hasFile) entry->localPath = localPath;
    entry->id = id;
    entries.push_back(std::move(entry));
    return 1;
  } catch (...) {
    theLog.WriteLine(CLogFile::kError, u"Exception catched in CParallelHttpFileDownload::QueueFileToDownload");
    return 0;
  }
}

void CParallelHttpFileDownload::StartQueuedDownloads(platform::HttpHandle session) {
  // With three entries where the second fails to start, this holds the first and third events and
  // m_nWaitCount is 2.
  m_waitEvents.assign(entries.size(), nullptr);
  m_nWaitCount = 0;
  for (auto& entry : entries) {
    CSyncHttpFileDownload* downloader = entry->downloader.get();
    // An entry whose start failed is never waited for.
    if (downloader->SyncDownloadFile(session, entry->url, entry->localPath)) {
      m_waitEvents[m_nWaitCount++] = downloader->m_hDoneEvent.get();
    }
  }
}

int32_t CParallelHttpFileDownload::WaitForFinishedDownload() {
  if (entries.empty()) return 0;
  while (m_nWaitCount > 0) {
    const uint32_t result = platform::WaitForAnyEvent(
        std::span<platform::Event* const>(m_waitEvents.data(), m_nWaitCount), platform::kInfinite);
    // A result that names no live slot is ignored and the wait repeated.
    if (result >= platform::kWaitObject0 + m_nWaitCount) continue;
    if (CParallelQueue* winner = PickFinishedDownload(result - platform::kWaitObject0)) {
      return winner->id;
    }
  }
  return -1;
}

CParallelQueue* CParallelHttpFileDownload::PickFinishedDownload(uint32_t index) {
  CParallelQueue* candidate = nullptr;
  uint32_t candidateDuration = 0;
  bool emptied = false;
  // Each slot's entry is found by matching its downloader's done event.
  for (uint32_t slot = index; slot < m_nWaitCount; ++slot) {
    platform::Event* event = m_waitEvents[slot];
    CParallelQueue* entry = nullptr;
    for (auto& e : entries) {
      if (e->downloader && e->downloader->m_hDoneEvent.get() == event) {
        entry = e.get();
        break;
      }
    }
    // The outcome may be read only once its event has been seen set; an entry still running
    // counts as not finished.
    if (entry == nullptr || !event->IsSet()) continue;
    const CSyncHttpFileDownload& d = *entry->downloader;
    if (!d.m_bFinished) continue;
    if (!d.m_bSucceeded) {
      m_waitEvents[slot] = nullptr;
      emptied = true;
      continue;
    }
    // The quickest success wins: of two successes taking 300 and 120 ticks, the 120 one is chosen.
    const uint32_t duration = d.m_nEndTick - d.m_nStartTick;
    if (candidate == nullptr || duration < candidateDuration) {
      candidate = entry;
      candidateDuration = duration;
    }
  }
  if (candidate != nullptr) {
    // The winner is included, so its file is closed before the caller uses it.
    for (auto& e : entries) e->downloader->StopAndCloseFile();
    return candidate;
  }
  if (emptied) {
    // Failed slots are dropped in order, so [a, b, c] with b failed becomes [a, c] with a count of
    // 2, and the next wait watches only downloads that can still win.
    uint32_t kept = 0;
    for (uint32_t slot = 0; slot < m_nWaitCount; ++slot) {
      if (m_waitEvents[slot] != nullptr) m_waitEvents[kept++] = m_waitEvents[slot];
    }
    m_nWaitCount = kept;
  }
  return nullptr;
}
