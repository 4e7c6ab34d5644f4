// Locks and events shared between threads of one process.
//
// Mutex is recursive (the owning thread may take it again) and can be waited on with a time
// limit. Event is a manual-reset event: once Set it stays signalled, releasing every waiter,
// until Reset. WaitForAnyEvent waits on any number of events at once (there is no limit of 64
// handles as on some systems) and reports the lowest index that is signalled, so that callers
// see a stable order when several events are set together.
//
// Waits return kWaitObject0 (+ index) on success and kWaitTimeout when the time ran out; a
// time-out of kInfinite never runs out. All operations are safe from any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>

namespace platform {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;
inline constexpr uint32_t kWaitObject0 = 0;
inline constexpr uint32_t kWaitTimeout = 258;

class Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // kWaitObject0 when the mutex is now held by this thread, kWaitTimeout otherwise.
  uint32_t Wait(uint32_t timeoutMs);
  void Release();

 private:
  std::recursive_timed_mutex mutex_;
};

class Event {
 public:
  explicit Event(bool initiallySet = false) : set_(initiallySet) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;
  // kWaitObject0 when the event is set, kWaitTimeout when the time ran out first.
  uint32_t Wait(uint32_t timeoutMs) const;

 private:
  friend uint32_t WaitForAnyEvent(std::span<Event* const> events, uint32_t timeoutMs);
  bool set_;  // guarded by the process-wide event lock
};

// kWaitObject0 + the lowest index of a set event, or kWaitTimeout. With no events it waits for
// the time-out (an infinite wait on nothing returns kWaitTimeout at once instead of hanging).
uint32_t WaitForAnyEvent(std::span<Event* const> events, uint32_t timeoutMs);

}  // namespace platform
