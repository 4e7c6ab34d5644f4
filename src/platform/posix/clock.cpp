// POSIX backend: this file may hold only POSIX code.
#include "platform/clock.h"

#include <ctime>

namespace platform {

// The monotonic clock is used so wall-clock changes do not move it; milliseconds are summed in 64
// bits, then cut to 32, so 4294967296 ms reads as 0.
uint32_t TickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + now.tv_nsec / 1000000;
  return static_cast<uint32_t>(ms);
}

LocalTime CurrentLocalTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  localtime_r(&now.tv_sec, &parts);
  LocalTime t;
  t.year = static_cast<uint32_t>(parts.tm_year + 1900);
  t.month = static_cast<uint32_t>(parts.tm_mon + 1);
  t.day = static_cast<uint32_t>(parts.tm_mday);
  t.hour = static_cast<uint32_t>(parts.tm_hour);
  t.minute = static_cast<uint32_t>(parts.tm_min);
  t.second = static_cast<uint32_t>(parts.tm_sec);
  t.millisecond = static_cast<uint32_t>(now.tv_nsec / 1000000);
  return t;
}

void SleepMilliseconds(uint32_t milliseconds) {
  timespec span{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  // When a signal interrupts the sleep, nanosleep writes the time still left into span, so the
  // loop sleeps only the remainder instead of starting over.
  while (nanosleep(&span, &span) != 0) {
  }
}

}  // namespace platform
