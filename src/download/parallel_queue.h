// CParallelQueue: one entry of a parallel download queue.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "download/sync_http_file_download.h"

class CParallelQueue {
 public:
  // Creates the entry's downloader with its lock and done event; 1 or 0.
  int32_t SetDownloader();

  std::u16string url;
  uint8_t hasFile = 0;
  std::u16string localPath;
  std::unique_ptr<CSyncHttpFileDownload> downloader;
  int32_t id = 0;
};
