// The read-only status line of the update dialog (control 1005).
//
// It keeps its own text, so it works without a window (the text is simply not shown) until
// the dialog attaches it to its control. All members are safe from any thread.
#pragma once

#include <string>

#include "platform/sync.h"

namespace platform {
class Window;
}

class CStatusEdit {
 public:
  CStatusEdit() = default;
  CStatusEdit(const CStatusEdit&) = delete;
  CStatusEdit& operator=(const CStatusEdit&) = delete;

  void SetWindowText(const std::u16string& text);
  std::u16string GetWindowText() const;
  // Repaints the control at once; does nothing without a window.
  void UpdateWindow();

  // The dialog gives the control its window (null takes it away again).
  void Attach(platform::Window* window);

 private:
  mutable platform::Mutex lock_;
  std::u16string text_;
  platform::Window* window_ = nullptr;
};
