// IFileDownload: one download of one URL, started and stopped by its caller.
#pragma once

#include <cstdint>
#include <string>

class CHttpIOContext;

class IFileDownload {
 public:
  // The task number of the started download, or 0 when it could not be started.
  virtual int32_t DownloadFile(const std::u16string& url, CHttpIOContext* context) = 0;
  // Always 0.
  virtual int32_t StopDownload() = 0;
  virtual int32_t GetTaskId() = 0;
  virtual int32_t GetState() = 0;
  virtual std::u16string GetUrl() = 0;
  virtual void GetRange(uint32_t* rangeStart, uint32_t* rangeLength) = 0;

 protected:
  ~IFileDownload() = default;
};
