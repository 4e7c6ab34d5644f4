/*
 * Implements a progress bar whose range, position, step, colours, text and style live in fields
 * guarded by lock_ and change through SendMessage. Each changing message holds the lock only while
 * it updates fields, then calls Redraw to invalidate and repaint the attached window. Paint copies
 * the fields into a State under the lock and draws the edge, the empty parts, the bar and the text
 * without holding it. In marquee mode a window timer sends WM_TIMER, and OnMarqueeTimer moves the
 * position by one between min_ and UpperLimit, reversing at either end.
 */
#include "ui/labeled_progress_ctrl.h"

#include <atomic>
#include <cmath>
#include <optional>

#include "support/format.h"
#include "support/mutex_lock.h"
#include "ui/offscreen_dc.h"

namespace {

// Every marquee bar of the process slides the same way; the direction is shared on purpose.
std::atomic<int> g_marqueeDirection{1};

constexpr uintptr_t kMarqueeTimerId = 1;
constexpr uint32_t kDefaultMarqueeIntervalMs = 30;

// CLR_DEFAULT stands for the given system colour; any other value comes back unchanged.
platform::Color Resolve(uint32_t color, platform::SystemColor fallback) {
  return color == CLR_DEFAULT ? platform::GetSystemColor(fallback) : color;
}

// A copy of the fields Paint needs, taken under lock_ so drawing does not hold it.
struct State {
  uint32_t style;
  std::u16string text;
  int32_t showPercent;
  uint32_t barColor, backgroundColor, textColor, barTextColor;
  int32_t textAlign, pos, min, max, marqueeSize;
};

}  // namespace

CLabeledProgressCtrl::~CLabeledProgressCtrl() { Attach(nullptr); }

void CLabeledProgressCtrl::Attach(platform::Window* window) {
  CMutexLock hold(&lock_);
  // The marquee timer runs on the old window, so it is stopped before that window is replaced.
  if (window_ && (style_ & PBS_MARQUEE)) window_->KillTimer(kMarqueeTimerId);
  window_ = window;
  if (window_) window_->SetPaintHandler([this](platform::Canvas& canvas) { Paint(canvas); });
}

void CLabeledProgressCtrl::SetWindowText(const std::u16string& text) {
  {
    CMutexLock hold(&lock_);
    text_ = text;
  }
  Redraw();
}

std::u16string CLabeledProgressCtrl::GetWindowText() const {
  CMutexLock hold(&lock_);
  return text_;
}

void CLabeledProgressCtrl::SetStyle(uint32_t style) {
  CMutexLock hold(&lock_);
  style_ = style;
}

uint32_t CLabeledProgressCtrl::GetStyle() const {
  CMutexLock hold(&lock_);
  return style_;
}

void CLabeledProgressCtrl::UpdateWindow() {
  platform::Window* window;
  {
    CMutexLock hold(&lock_);
    window = window_;
  }
  if (window) window->UpdateNow();
}

// window_ is read under lock_, but the window is called only after the lock is released, since the
// repaint runs Paint, which takes lock_ itself.
void CLabeledProgressCtrl::Redraw() {
  platform::Window* window;
  {
    CMutexLock hold(&lock_);
    window = window_;
  }
  if (window) {
    window->Invalidate();
    window->UpdateNow();
  }
}

// Called with lock_ held. In marquee mode the limit grows by marqueeSize_ percent of max_: size 20
// and max 100 give (120 * 100 + 0.5) / 100, truncated to 120.
int32_t CLabeledProgressCtrl::UpperLimit() const {
  if (!(style_ & PBS_MARQUEE)) return max_;
  // The block may slide out past the end until it has left the bar entirely.
  return static_cast<int32_t>(((marqueeSize_ + 100.0) * max_ + 0.5) / 100.0);
}

// Clamps to min_ and UpperLimit, then stores, redraws and returns the previous position: in
// marquee mode with the defaults, 125 becomes 120.
intptr_t CLabeledProgressCtrl::SetPos(int32_t pos) {
  int32_t old;
  {
    CMutexLock hold(&lock_);
    old = pos_;
    if (pos < min_) pos = min_;
    int32_t limit = UpperLimit();
    if (pos > limit) pos = limit;
    pos_ = pos;
  }
  Redraw();
  return old;
}

void CLabeledProgressCtrl::OnMarqueeTimer() {
  int32_t p, limit, min;
  {
    CMutexLock hold(&lock_);
    p = pos_;
    limit = UpperLimit();
    min = min_;
  }
  // At 120 moving up, the direction turns to -1 and the next position is 119; at min_ moving down,
  // it turns back to 1.
  int direction = g_marqueeDirection.load();
  if (direction == 1 && p >= limit) {
    direction = -1;
  } else if (direction == -1 && p <= min) {
    direction = 1;
  }
  g_marqueeDirection = direction;
  SetPos(p + direction);
}

intptr_t CLabeledProgressCtrl::SendMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Stores value under lock_, redraws, and returns the old value as the message's result.
  auto setField = [this](auto& field, auto value) {
    intptr_t old;
    {
      CMutexLock hold(&lock_);
      old = static_cast<intptr_t>(field);
      field = value;
    }
    Redraw();
    return old;
  };
  switch (message) {
    case WM_PAINT:
      UpdateWindow();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_TIMER:
      if (wParam == kMarqueeTimerId) OnMarqueeTimer();
      return 0;
    case PBM_SETRANGE:
      // The old message packs the range in lParam as two unsigned 16-bit halves: 0x00640000 gives
      // 0 to 100.
      return SendMessage(PBM_SETRANGE32, static_cast<uint16_t>(lParam & 0xFFFF),
                         static_cast<uint16_t>((lParam >> 16) & 0xFFFF));
    case PBM_SETRANGE32: {
      CMutexLock hold(&lock_);
      // The previous range comes back packed the same way, keeping only the low 16 bits of each
      // end.
      intptr_t old =
          (static_cast<uint32_t>(min_) & 0xFFFF) | ((static_cast<uint32_t>(max_) & 0xFFFF) << 16);
      min_ = static_cast<int32_t>(wParam);
      max_ = static_cast<int32_t>(lParam);
      return old;
    }
    case PBM_SETPOS:
      return SetPos(static_cast<int32_t>(wParam));
    case PBM_DELTAPOS: {
      int32_t pos;
      {
        CMutexLock hold(&lock_);
        pos = pos_;
      }
      // The sum is done unsigned, so a large wParam wraps instead of overflowing; SetPos then
      // clamps it, and 90 plus 20 becomes 100.
      return SetPos(
          static_cast<int32_t>(static_cast<uint32_t>(pos) + static_cast<uint32_t>(wParam)));
    }
    case PBM_SETSTEP: {
      CMutexLock hold(&lock_);
      intptr_t old = step_;
      step_ = static_cast<int32_t>(wParam);
      return old;
    }
    // Stepping past an end wraps around the range by the overshoot, in 64 bits so the sum cannot
    // overflow: pos 95, step 10 and range 0 to 100 give 105, then 0 + 5 = 5; pos 3 with step -10
    // gives 100 - 7 = 93.
    case PBM_STEPIT: {
      int64_t n;
      {
        CMutexLock hold(&lock_);
        n = static_cast<int64_t>(pos_) + step_;
        if (n < min_) {
          n = max_ - (min_ - n);
        } else if (n > max_) {
          n = min_ + (n - max_);
        }
      }
      return SetPos(static_cast<int32_t>(n));
    }
    case PBM_GETRANGE: {
      CMutexLock hold(&lock_);
      // A nonzero lParam is a PBRANGE to fill; wParam picks the result, nonzero for the low end.
      if (lParam) {
        auto* range = reinterpret_cast<PBRANGE*>(lParam);
        range->iLow = min_;
        range->iHigh = max_;
      }
      return wParam ? min_ : max_;
    }
    case PBM_GETPOS: {
      CMutexLock hold(&lock_);
      return pos_;
    }
    case PBM_SETBARCOLOR:
      return setField(barColor_, static_cast<uint32_t>(lParam));
    case PBM_SETBKCOLOR:
      return setField(backgroundColor_, static_cast<uint32_t>(lParam));
    case PBM_SETMARQUEE: {
      platform::Window* window;
      {
        CMutexLock hold(&lock_);
        // Turning the marquee on or off both switch the percentage off, so the bar then shows its
        // window text.
        showPercent_ = 0;
        window = window_;
        if (wParam) {
          style_ |= PBS_MARQUEE;
        } else {
          style_ &= ~PBS_MARQUEE;
        }
      }
      if (window) {
        if (wParam) {
          // An lParam of zero or less gives the default interval; the timer goes through
          // SendMessage, so ticks take the WM_TIMER path.
          uint32_t interval =
              lParam > 0 ? static_cast<uint32_t>(lParam) : kDefaultMarqueeIntervalMs;
          window->SetTimer(kMarqueeTimerId, interval,
                           [this](uintptr_t id) { SendMessage(WM_TIMER, id, 0); });
        } else {
          window->KillTimer(kMarqueeTimerId);
        }
      }
      Redraw();
      return static_cast<intptr_t>(wParam);
    }
    case PBM_GETBKCOLOR: {
      CMutexLock hold(&lock_);
      return Resolve(backgroundColor_, platform::SystemColor::kButtonFace);
    }
    case PBM_GETBARCOLOR: {
      CMutexLock hold(&lock_);
      return Resolve(barColor_, platform::SystemColor::kHighlight);
    }
    case LPC_SETTEXTCOLOR:
      return setField(textColor_, static_cast<uint32_t>(lParam));
    case LPC_GETTEXTCOLOR: {
      CMutexLock hold(&lock_);
      return Resolve(textColor_, platform::SystemColor::kWindowText);
    }
    case LPC_SETBARTEXTCOLOR:
      return setField(barTextColor_, static_cast<uint32_t>(lParam));
    case LPC_GETBARTEXTCOLOR: {
      CMutexLock hold(&lock_);
      return Resolve(barTextColor_, platform::SystemColor::kWindow);
    }
    case LPC_SETSHOWPERCENT:
      return setField(showPercent_, static_cast<int32_t>(wParam));
    case LPC_SETTEXTALIGN:
      return setField(textAlign_, static_cast<int32_t>(wParam));
    case LPC_SETMARQUEESIZE:
      // Unlike the other setters, this returns the new size, not the old one.
      setField(marqueeSize_, static_cast<int32_t>(wParam));
      return static_cast<intptr_t>(wParam);
    default:
      return 0;
  }
}

bool CLabeledProgressCtrl::Paint(platform::Canvas& target) {
  using platform::Rect;
  State s;
  platform::Window* window;
  {
    CMutexLock hold(&lock_);
    s = State{style_,     text_,         showPercent_, barColor_, backgroundColor_,
              textColor_, barTextColor_, textAlign_,   pos_,      min_,
              max_,       marqueeSize_};
    window = window_;
  }
  // An empty or inverted range draws nothing, which also keeps the fraction below from dividing by
  // zero or going negative.
  if (s.min >= s.max) return false;

  // The control only ever sits in a dialog, whose background is the button face.
  COffscreenDC offscreen(target, platform::GetSystemColor(platform::SystemColor::kButtonFace));
  platform::Canvas& dc = offscreen.dc();
  platform::Color barColor = Resolve(s.barColor, platform::SystemColor::kHighlight);
  platform::Color backgroundColor = Resolve(s.backgroundColor, platform::SystemColor::kButtonFace);
  platform::Color textColor = Resolve(s.textColor, platform::SystemColor::kWindowText);
  platform::Color barTextColor = Resolve(s.barTextColor, platform::SystemColor::kWindow);

  platform::FontSpec font = window ? window->Font() : platform::FontSpec{};
  dc.SelectFont(font);

  // Without a window, the whole target counts as the client area.
  Rect c = window ? window->ClientRect() : Rect{0, 0, target.Width(), target.Height()};
  dc.DrawFlatSunkenEdge(c);
  Rect b = c, e1 = c, e2 = c;
  bool drawE1 = true, drawE2 = true;
  // Example: position 30 in 0 to 100 gives 0.3, so on a 200-pixel bar b spans 60 pixels and e2 the
  // remaining 140.
  double fraction = static_cast<double>(s.pos - s.min) / (static_cast<double>(s.max) - s.min);
  bool vertical = (s.style & PBS_VERTICAL) != 0;

  // e1 is the empty part before the block and is drawn only in marquee mode; e2 is the empty part
  // after it.
  if (!(s.style & PBS_MARQUEE)) {
    drawE1 = false;
    if (!vertical) {
      b.right = b.left + static_cast<int>(c.Width() * fraction);
      e2.left = b.right;
    } else {
      b.top = b.bottom - static_cast<int>(c.Height() * fraction);
      e2.bottom = b.top;
    }
  } else if (!vertical) {
    // In marquee mode the fraction runs up to UpperLimit, so the block can pass c.right. With the
    // client area at 0, width 200 and marqueeSize 20 give a 40-pixel block; at 120 of 100 its
    // right end lands at 240, is cut back to 200, and e2 is dropped.
    b.right = b.left + static_cast<int>(c.Width() * fraction);
    int block = (c.Width() * s.marqueeSize + 50) / 100;
    b.left = b.right - block;
    if (b.left > c.left) {
      e1.right = b.left;
    } else {
      drawE1 = false;
      b.left = c.left;
    }
    if (b.right < c.right) {
      e2.left = b.right;
    } else {
      drawE2 = false;
      b.right = c.right;
    }
  } else {
    // Vertical bars grow upward from the bottom: the block hangs below b.top, e1 lies under it and
    // e2 above it.
    b.top = b.bottom - static_cast<int>(c.Height() * fraction);
    int block = (c.Height() * s.marqueeSize + 50) / 100;
    b.bottom = b.top + block;
    if (b.bottom < c.bottom) {
      e1.top = b.bottom;
    } else {
      drawE1 = false;
      b.bottom = c.bottom;
    }
    if (b.top > c.top) {
      e2.bottom = b.top;
    } else {
      drawE2 = false;
      b.top = c.top;
    }
  }

  if (drawE1) dc.FillRect(e1, backgroundColor);
  dc.FillRect(b, barColor);
  if (drawE2) dc.FillRect(e2, backgroundColor);

  std::u16string text =
      s.showPercent ? Format(u"%d%%", static_cast<int32_t>(std::trunc(fraction * 100 + 0.5)))
                    : s.text;
  if (text.empty()) return true;

  if (vertical) {
    platform::FontSpec rotated = font;
    rotated.escapement = 900;
    dc.SelectFont(rotated);
  }
  platform::TextSize extent = dc.MeasureText(text);
  int w = extent.cx, h = extent.cy, x, y;
  if (!vertical) {
    // textAlign 0 puts the text at the left, 2 at the right, and any other value centres it;
    // vertically the same values mean bottom, top and middle.
    x = s.textAlign == 0   ? c.left + 2
        : s.textAlign == 2 ? c.right - w - 3
                           : c.left + (c.right - w - c.left) / 2;
    y = c.top + (c.bottom - h - c.top) / 2;
  } else {
    y = s.textAlign == 0   ? c.bottom - 3
        : s.textAlign == 2 ? c.top + w + 2
                           : c.top + w + (c.bottom - w - c.top) / 2;
    x = c.left + (c.right - h - c.left) / 2;
  }

  // Each call draws the same text clipped to one region trimmed to the client area, so the text
  // takes barTextColor over the bar and textColor over the empty parts.
  auto drawClipped = [&](Rect region, platform::Color color) {
    region.left = std::max(region.left, c.left);
    region.top = std::max(region.top, c.top);
    region.right = std::min(region.right, c.right);
    region.bottom = std::min(region.bottom, c.bottom);
    dc.SetClip(region);
    dc.DrawText(x, y, text, color);
    dc.ResetClip();
  };
  if (drawE1) drawClipped(e1, textColor);
  drawClipped(b, barTextColor);
  if (drawE2) drawClipped(e2, textColor);
  if (vertical) dc.SelectFont(font);
  return true;
}
