// A progress bar that draws its own text (the percentage by default) centred on the bar, in
// one colour over the bar and another over the empty part.
//
// The control keeps its range, position, step and colours itself and answers the standard
// progress-bar messages through SendMessage, so it works without a window: until the dialog
// attaches one, messages change the state and redraws do nothing. SendMessage, UpdateWindow
// and the text members are safe from any thread; painting happens on the user-interface
// thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sync.h"
#include "platform/ui.h"

inline constexpr uint32_t WM_PAINT = 15;
inline constexpr uint32_t WM_ERASEBKGND = 20;
inline constexpr uint32_t WM_TIMER = 275;
inline constexpr uint32_t WM_USER = 1024;
inline constexpr uint32_t PBM_SETRANGE = WM_USER + 1;
inline constexpr uint32_t PBM_SETPOS = WM_USER + 2;
inline constexpr uint32_t PBM_DELTAPOS = WM_USER + 3;
inline constexpr uint32_t PBM_SETSTEP = WM_USER + 4;
inline constexpr uint32_t PBM_STEPIT = WM_USER + 5;
inline constexpr uint32_t PBM_SETRANGE32 = WM_USER + 6;
inline constexpr uint32_t PBM_GETRANGE = WM_USER + 7;
inline constexpr uint32_t PBM_GETPOS = WM_USER + 8;
inline constexpr uint32_t PBM_SETBARCOLOR = WM_USER + 9;
inline constexpr uint32_t PBM_SETMARQUEE = WM_USER + 10;
inline constexpr uint32_t PBM_GETBKCOLOR = WM_USER + 14;
inline constexpr uint32_t PBM_GETBARCOLOR = WM_USER + 15;
inline constexpr uint32_t CCM_SETBKCOLOR = 0x2001;
inline constexpr uint32_t PBM_SETBKCOLOR = CCM_SETBKCOLOR;
inline constexpr uint32_t LPC_SETTEXTCOLOR = WM_USER + 102;
inline constexpr uint32_t LPC_GETTEXTCOLOR = WM_USER + 103;
inline constexpr uint32_t LPC_SETBARTEXTCOLOR = WM_USER + 104;
inline constexpr uint32_t LPC_GETBARTEXTCOLOR = WM_USER + 105;
inline constexpr uint32_t LPC_SETSHOWPERCENT = WM_USER + 106;
inline constexpr uint32_t LPC_SETTEXTALIGN = WM_USER + 107;
inline constexpr uint32_t LPC_SETMARQUEESIZE = WM_USER + 108;

inline constexpr uint32_t PBS_SMOOTH = 0x01;
inline constexpr uint32_t PBS_VERTICAL = 0x04;
inline constexpr uint32_t PBS_MARQUEE = 0x08;

inline constexpr uint32_t CLR_DEFAULT = 0xFF000000u;

// The low/high pair PBM_GETRANGE fills.
struct PBRANGE {
  int32_t iLow;
  int32_t iHigh;
};

class CLabeledProgressCtrl {
 public:
  CLabeledProgressCtrl() = default;
  CLabeledProgressCtrl(const CLabeledProgressCtrl&) = delete;
  CLabeledProgressCtrl& operator=(const CLabeledProgressCtrl&) = delete;
  ~CLabeledProgressCtrl();

  // Every message of the control goes through here; unknown messages give 0.
  intptr_t SendMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
  // Repaints at once; does nothing without a window.
  void UpdateWindow();

  // The text shown when the percentage is turned off.
  void SetWindowText(const std::u16string& text);
  std::u16string GetWindowText() const;

  // PBS_* style bits; PBM_SETMARQUEE sets and clears PBS_MARQUEE itself.
  void SetStyle(uint32_t style);
  uint32_t GetStyle() const;

  // The dialog gives the control its window (null takes it away again). The control then
  // paints through the window's paint handler and runs its marquee timer on it.
  void Attach(platform::Window* window);

  // Draws the control into target's clip box as if target were its client area. Used by the
  // window's paint handler, and directly on an off-screen canvas (font: the window's, or the
  // dialog font without one). Returns false when nothing was drawn (an empty range).
  bool Paint(platform::Canvas& target);

 private:
  int32_t UpperLimit() const;
  intptr_t SetPos(int32_t pos);
  void Redraw();
  void OnMarqueeTimer();

  mutable platform::Mutex lock_;
  platform::Window* window_ = nullptr;
  uint32_t style_ = PBS_SMOOTH;
  std::u16string text_;

  int32_t showPercent_ = 1;
  uint32_t barColor_ = CLR_DEFAULT;
  uint32_t backgroundColor_ = CLR_DEFAULT;
  uint32_t textColor_ = CLR_DEFAULT;
  uint32_t barTextColor_ = CLR_DEFAULT;
  int32_t textAlign_ = 1;
  int32_t pos_ = 0;
  int32_t step_ = 10;
  int32_t min_ = 0;
  int32_t max_ = 100;
  int32_t marqueeSize_ = 20;
};
