// CHttpResponseInfo: the parts of a response that the downloader records for its owner.
#pragma once

#include <cstdint>
#include <string>

class CHttpResponseInfo {
 public:
  // 505 until a response has been read, so an unanswered request never looks like a 200.
  uint16_t statusCode = 505;
  std::u16string statusText;
  std::u16string acceptRanges;
  std::u16string contentType;
  std::u16string lastModified;
  std::u16string etag;
  std::u16string contentRange;
  std::u16string contentLength;
};
