#include "platform/sync.h"

#include <chrono>
#include <thread>

namespace platform {

namespace {

// All events share one lock and one condition: a waiter on several events then needs no
// registration with each of them, and a Set wakes every waiter to look again. Waiters are few
// (one per download queue), so the extra wake-ups cost nothing worth a finer scheme.
std::mutex& EventLock() {
  static std::mutex lock;
  return lock;
}

std::condition_variable& EventChanged() {
  static std::condition_variable changed;
  return changed;
}

}  // namespace

uint32_t Mutex::Wait(uint32_t timeoutMs) {
  if (timeoutMs == kInfinite) {
    mutex_.lock();
    return kWaitObject0;
  }
  // Polled with try_lock rather than try_lock_for: the timed lock goes through
  // pthread_mutex_clocklock, which ThreadSanitizer does not see, so it would lose track of who
  // holds the mutex and report every section it guards as a race.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (mutex_.try_lock()) return kWaitObject0;
    if (std::chrono::steady_clock::now() >= deadline) return kWaitTimeout;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

void Mutex::Release() { mutex_.unlock(); }

void Event::Set() {
  {
    std::lock_guard<std::mutex> guard(EventLock());
    set_ = true;
  }
  EventChanged().notify_all();
}

void Event::Reset() {
  std::lock_guard<std::mutex> guard(EventLock());
  set_ = false;
}

bool Event::IsSet() const {
  std::lock_guard<std::mutex> guard(EventLock());
  return set_;
}

uint32_t Event::Wait(uint32_t timeoutMs) const {
  Event* self = const_cast<Event*>(this);
  return WaitForAnyEvent(std::span<Event* const>(&self, 1), timeoutMs);
}

uint32_t WaitForAnyEvent(std::span<Event* const> events, uint32_t timeoutMs) {
  std::unique_lock<std::mutex> guard(EventLock());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    for (size_t i = 0; i < events.size(); ++i) {
      if (events[i] != nullptr && events[i]->set_) return kWaitObject0 + static_cast<uint32_t>(i);
    }
    if (events.empty() && timeoutMs == kInfinite) return kWaitTimeout;
    if (timeoutMs == kInfinite) {
      EventChanged().wait(guard);
    } else if (EventChanged().wait_until(guard, deadline) == std::cv_status::timeout) {
      for (size_t i = 0; i < events.size(); ++i) {
        if (events[i] != nullptr && events[i]->set_) return kWaitObject0 + static_cast<uint32_t>(i);
      }
      return kWaitTimeout;
    }
  }
}

}  // namespace platform
