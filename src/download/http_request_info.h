// CHttpRequestInfo: what a download asks the server for beyond the URL.
#pragma once

#include <cstdint>

class CHttpRequestInfo {
 public:
  uint8_t useRange = 0;
  uint32_t rangeStart = 0;
  uint32_t rangeEnd = 0;  // inclusive
};
