/*
 * Keeps the status text under a lock and mirrors it into the attached window. The other methods
 * read the window pointer under the lock and call the window outside it; Attach calls SetText
 * while holding it.
 */
#include "ui/status_edit.h"

#include "platform/ui.h"
#include "support/mutex_lock.h"

void CStatusEdit::SetWindowText(const std::u16string& text) {
  platform::Window* window;
  {
    CMutexLock hold(&lock_);
    text_ = text;
    window = window_;
  }
  if (window) window->SetText(text);
}

std::u16string CStatusEdit::GetWindowText() const {
  CMutexLock hold(&lock_);
  return text_;
}

void CStatusEdit::UpdateWindow() {
  platform::Window* window;
  {
    CMutexLock hold(&lock_);
    window = window_;
  }
  if (window) window->UpdateNow();
}

void CStatusEdit::Attach(platform::Window* window) {
  CMutexLock hold(&lock_);
  window_ = window;
  if (window_) window_->SetText(text_);
}
