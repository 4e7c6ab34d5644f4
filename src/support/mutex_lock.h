// CMutexLock: holds a platform mutex for the length of a scope.
//
// The wait happens in the constructor; the lock is released at the end of the scope (or by an
// earlier Release) only when the wait succeeded, so a timed-out holder never releases a lock
// it does not own.
#pragma once

#include <cstdint>

#include "platform/sync.h"

class CMutexLock {
 public:
  CMutexLock(platform::Mutex* mutex, uint32_t timeoutMs = platform::kInfinite)
      : mutex_(mutex),
        waitResult_(mutex != nullptr ? mutex->Wait(timeoutMs) : platform::kWaitTimeout) {}
  ~CMutexLock() { Release(); }
  CMutexLock(const CMutexLock&) = delete;
  CMutexLock& operator=(const CMutexLock&) = delete;

  bool IsLocked() const { return waitResult_ == platform::kWaitObject0 && mutex_ != nullptr; }
  uint32_t waitResult() const { return waitResult_; }

  void Release() {
    if (waitResult_ == platform::kWaitObject0 && mutex_ != nullptr) {
      mutex_->Release();
      mutex_ = nullptr;
    }
  }

 private:
  platform::Mutex* mutex_;
  uint32_t waitResult_;
};
