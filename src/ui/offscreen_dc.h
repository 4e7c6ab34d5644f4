// Draws into a bitmap the size of the area being painted, then puts it on the target in one
// copy, so that a control repainting itself never shows a half-drawn state.
#pragma once

#include <memory>

#include "platform/ui.h"

class COffscreenDC {
 public:
  // The bitmap covers target's clip box, uses target's coordinates and starts filled with
  // background. When no bitmap can be made, drawing goes straight to the target.
  COffscreenDC(platform::Canvas& target, platform::Color background);
  // Copies the picture to the target.
  ~COffscreenDC();
  COffscreenDC(const COffscreenDC&) = delete;
  COffscreenDC& operator=(const COffscreenDC&) = delete;

  platform::Canvas& dc() { return offscreen_ ? *offscreen_ : target_; }

 private:
  platform::Canvas& target_;
  platform::Rect rect_;
  std::unique_ptr<platform::Canvas> offscreen_;
};
