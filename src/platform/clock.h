// Time as the system keeps it.
//
// TickCount is a monotonic millisecond counter that wraps at 2^32 (about 49.7 days); compute
// durations by unsigned subtraction and they stay right across the wrap. LocalTime is the wall
// clock in the user's time zone, with milliseconds, for log lines.
#pragma once

#include <cstdint>

namespace platform {

uint32_t TickCount();

struct LocalTime {
  uint32_t year = 0;
  uint32_t month = 0;  // 1-12
  uint32_t day = 0;    // 1-31
  uint32_t hour = 0;
  uint32_t minute = 0;
  uint32_t second = 0;
  uint32_t millisecond = 0;
};

LocalTime CurrentLocalTime();

void SleepMilliseconds(uint32_t milliseconds);

}  // namespace platform
