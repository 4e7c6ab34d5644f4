/*
 * Buffers one paint pass: the constructor clears a bitmap the size of the clip box, dc() draws
 * either there or straight on the target, and the destructor copies the bitmap back in one step.
 */
#include "ui/offscreen_dc.h"

COffscreenDC::COffscreenDC(platform::Canvas& target, platform::Color background)
    : target_(target), rect_(target.ClipBox()) {
  offscreen_ = platform::Canvas::CreateOffscreen(rect_.Width(), rect_.Height());
  if (offscreen_) {
    offscreen_->SelectFont(target.SelectedFont());
    // Shifts the origin so that target coordinates land at bitmap (0, 0).
    offscreen_->SetOrigin(rect_.left, rect_.top);
  }
  dc().FillRect(rect_, background);
}

COffscreenDC::~COffscreenDC() {
  if (!offscreen_) return;
  target_.CopyFrom(*offscreen_, platform::Rect{0, 0, rect_.Width(), rect_.Height()}, rect_.left,
                   rect_.top);
}
