/*
 * Drives CLabeledProgressCtrl as a windowless control through SendMessage, then paints it onto
 * offscreen canvases. Message tables check position, range and step after each message sequence,
 * including clamping, wrapping and the marquee limit. Drawing tests compare pixels against a
 * reference rendering of the centred percentage, or count pixels by colour class to find where the
 * text changes ink at the bar edge.
 */
#include "ui/labeled_progress_ctrl.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/format.h"

namespace {

using platform::Canvas;
using platform::Color;
using platform::GetSystemColor;
using platform::SystemColor;

// The unfilled background and the filled bar colour as the control draws them by default.
const Color kFace = GetSystemColor(SystemColor::kButtonFace);
const Color kBar = GetSystemColor(SystemColor::kHighlight);

struct Msg {
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};

// lastResult is the return value of the final message. pos, min and max are read afterwards
// through PBM_GETPOS and PBM_GETRANGE.
struct MessageCase {
  const char* name;
  std::vector<Msg> messages;
  intptr_t lastResult;
  int32_t pos, min, max;
};

TEST(LabeledProgressCtrl, MessagesChangeTheStateAsAWindowlessControl) {
  // Default step is 10, as the set-step case shows. Stepping from 100 by 10 gives 10, and stepping
  // from 0 by -10 gives 90. PBM_SETRANGE packs min in the low word and max in the high word of
  // lParam, and it returns the old range packed the same way: 0 and 100 give 100 << 16. With
  // marquee on, pos may reach max plus 20 percent of the range, which is 120. With
  // LPC_SETMARQUEESIZE 50 the limit becomes 150.
  const std::vector<MessageCase> cases = {
      {"defaults", {{PBM_GETPOS, 0, 0}}, 0, 0, 0, 100},
      {"set pos returns the old one", {{PBM_SETPOS, 40, 0}, {PBM_SETPOS, 70, 0}}, 40, 70, 0, 100},
      {"below min clamps to min", {{PBM_SETRANGE32, 10, 50}, {PBM_SETPOS, 3, 0}}, 0, 10, 10, 50},
      {"above max clamps to max", {{PBM_SETPOS, 150, 0}}, 0, 100, 0, 100},
      {"negative clamps to min", {{PBM_SETPOS, static_cast<uintptr_t>(-5), 0}}, 0, 0, 0, 100},
      {"stepit wraps past max", {{PBM_SETPOS, 100, 0}, {PBM_STEPIT, 0, 0}}, 100, 10, 0, 100},
      {"negative step wraps below min",
       {{PBM_SETSTEP, static_cast<uintptr_t>(-10), 0}, {PBM_STEPIT, 0, 0}},
       0,
       90,
       0,
       100},
      {"set step returns the old step", {{PBM_SETSTEP, 1, 0}}, 10, 0, 0, 100},
      {"two steps of one in 0..3",
       {{PBM_SETSTEP, 1, 0}, {PBM_SETRANGE32, 0, 3}, {PBM_STEPIT, 0, 0}, {PBM_STEPIT, 0, 0}},
       1,
       2,
       0,
       3},
      {"16-bit range in lParam", {{PBM_SETRANGE, 0, 200 << 16}}, 100 << 16, 0, 0, 200},
      {"16-bit range is unsigned",
       {{PBM_SETRANGE, 0, (0xFFFF << 16) | 0x8000}},
       100 << 16,
       0,
       0x8000,
       0xFFFF},
      {"range32 does not re-clamp",
       {{PBM_SETPOS, 80, 0}, {PBM_SETRANGE32, 0, 50}, {PBM_GETPOS, 0, 0}},
       80,
       80,
       0,
       50},
      {"deltapos", {{PBM_SETPOS, 20, 0}, {PBM_DELTAPOS, 15, 0}}, 20, 35, 0, 100},
      {"deltapos clamps", {{PBM_DELTAPOS, static_cast<uintptr_t>(-15), 0}}, 0, 0, 0, 100},
      {"getrange asks min or max", {{PBM_SETRANGE32, 5, 9}, {PBM_GETRANGE, 1, 0}}, 5, 0, 5, 9},
      {"getrange max", {{PBM_SETRANGE32, 5, 9}, {PBM_GETRANGE, 0, 0}}, 9, 0, 5, 9},
      {"marquee lets pos run 20% past max",
       {{PBM_SETMARQUEE, 1, 0}, {PBM_SETPOS, 500, 0}},
       0,
       120,
       0,
       100},
      {"marquee limit uses the marquee size",
       {{LPC_SETMARQUEESIZE, 50, 0}, {PBM_SETMARQUEE, 1, 0}, {PBM_SETPOS, 500, 0}},
       0,
       150,
       0,
       100},
      {"marquee off clamps to max again",
       {{PBM_SETMARQUEE, 1, 0}, {PBM_SETMARQUEE, 0, 0}, {PBM_SETPOS, 500, 0}},
       0,
       100,
       0,
       100},
      {"marquee timer moves forward",
       {{WM_TIMER, 1, 0}, {WM_TIMER, 1, 0}, {PBM_GETPOS, 0, 0}},
       2,
       2,
       0,
       100},
      {"other timers are ignored", {{WM_TIMER, 7, 0}, {PBM_GETPOS, 0, 0}}, 0, 0, 0, 100},
      {"erase background is swallowed", {{WM_ERASEBKGND, 0, 0}}, 1, 0, 0, 100},
  };
  // A fresh control per case, so no state leaks between cases; SCOPED_TRACE names the failing
  // case.
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.name);
    CLabeledProgressCtrl ctrl;
    intptr_t last = 0;
    for (const Msg& m : c.messages) last = ctrl.SendMessage(m.message, m.wParam, m.lParam);
    EXPECT_EQ(last, c.lastResult);
    EXPECT_EQ(ctrl.SendMessage(PBM_GETPOS, 0, 0), c.pos);
    PBRANGE range{};
    // With a PBRANGE pointer in lParam, both bounds are filled in one call.
    ctrl.SendMessage(PBM_GETRANGE, 0, reinterpret_cast<intptr_t>(&range));
    EXPECT_EQ(range.iLow, c.min);
    EXPECT_EQ(range.iHigh, c.max);
  }
}

// After the tick that reaches the limit of 120, the next tick moves down to 119. From 0, the next
// tick gives 1, not -1.
TEST(LabeledProgressCtrl, MarqueeBouncesBetweenMinAndTheLimit) {
  CLabeledProgressCtrl ctrl;
  ctrl.SendMessage(PBM_SETMARQUEE, 1, 0);
  ctrl.SendMessage(PBM_SETPOS, 119, 0);
  ctrl.SendMessage(WM_TIMER, 1, 0);
  EXPECT_EQ(ctrl.SendMessage(PBM_GETPOS, 0, 0), 120);
  ctrl.SendMessage(WM_TIMER, 1, 0);
  EXPECT_EQ(ctrl.SendMessage(PBM_GETPOS, 0, 0), 119);
  ctrl.SendMessage(PBM_SETPOS, 0, 0);
  ctrl.SendMessage(WM_TIMER, 1, 0);
  EXPECT_EQ(ctrl.SendMessage(PBM_GETPOS, 0, 0), 1);
}

// Defaults read back as the actual system colours. Setting the bar colour the first time returns
// CLR_DEFAULT, and later sets return the colour stored before.
TEST(LabeledProgressCtrl, ColoursReportDefaultsAsSystemColoursAndOldValuesAsStored) {
  CLabeledProgressCtrl ctrl;
  EXPECT_EQ(static_cast<Color>(ctrl.SendMessage(PBM_GETBARCOLOR, 0, 0)), kBar);
  EXPECT_EQ(static_cast<Color>(ctrl.SendMessage(PBM_GETBKCOLOR, 0, 0)), kFace);
  EXPECT_EQ(static_cast<Color>(ctrl.SendMessage(LPC_GETTEXTCOLOR, 0, 0)),
            GetSystemColor(SystemColor::kWindowText));
  EXPECT_EQ(static_cast<Color>(ctrl.SendMessage(LPC_GETBARTEXTCOLOR, 0, 0)),
            GetSystemColor(SystemColor::kWindow));
  EXPECT_EQ(static_cast<uint32_t>(ctrl.SendMessage(PBM_SETBARCOLOR, 0, 0x0000FF)), CLR_DEFAULT);
  EXPECT_EQ(ctrl.SendMessage(PBM_SETBARCOLOR, 0, 0x00FF00), 0x0000FF);
  EXPECT_EQ(ctrl.SendMessage(PBM_GETBARCOLOR, 0, 0), 0x00FF00);
  // The set messages for show-percent, text alignment and marquee are each expected to return 1.
  EXPECT_EQ(ctrl.SendMessage(LPC_SETSHOWPERCENT, 0, 0), 1);
  EXPECT_EQ(ctrl.SendMessage(LPC_SETTEXTALIGN, 2, 0), 1);
  EXPECT_EQ(ctrl.SendMessage(PBM_SETMARQUEE, 1, 50), 1);
}

// ---- drawing ----

constexpr int kW = 300, kH = 22;
// The flat sunken edge takes two pixels on each side.
constexpr int kInLeft = 2, kInTop = 2, kInRight = kW - 2, kInBottom = kH - 2;

// A channel sum below 300 counts window-text ink, including antialiased edges, and excludes the
// button face.
bool IsDark(Color c) {
  return platform::RedOf(c) + platform::GreenOf(c) + platform::BlueOf(c) < 300;
}
// Thin antialiased glyphs rarely reach pure white; over the bar colour, a red channel far above
// the bar's own marks the bar-text ink.
bool IsWhite(Color c) {
  return platform::RedOf(c) > 0xB0 && platform::GreenOf(c) > 0xD0 && platform::BlueOf(c) > 0xF0;
}

// A new canvas on each call. The vertical test swaps w and h so the bar is tall and narrow.
std::unique_ptr<Canvas> Draw(CLabeledProgressCtrl& ctrl, int w = kW, int h = kH) {
  auto canvas = Canvas::CreateOffscreen(w, h);
  ctrl.Paint(*canvas);
  return canvas;
}

// Counts pixels in the half-open rectangle [x0, x1) x [y0, y1) for which f is true.
int CountIf(const Canvas& c, int x0, int x1, int y0, int y1, const std::function<bool(Color)>& f) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += f(c.GetPixel(x, y)) ? 1 : 0;
  return n;
}

// The centred percentage as the control should draw it, on a plain background, so that a
// wrong number shows as different pixels.
std::unique_ptr<Canvas> ReferenceText(const std::u16string& text, Color background, Color ink) {
  // The canvas uses the default FontSpec. The exact pixel comparisons depend on the control using
  // the same font and centring.
  auto canvas = Canvas::CreateOffscreen(kW, kH);
  canvas->FillRect({0, 0, kW, kH}, background);
  canvas->SelectFont(platform::FontSpec{});
  platform::TextSize size = canvas->MeasureText(text);
  // Integer centring in the inner area, for example x = 2 + (298 - cx - 2) / 2, which truncates
  // toward the left.
  int x = kInLeft + (kInRight - size.cx - kInLeft) / 2;
  int y = kInTop + (kInBottom - size.cy - kInTop) / 2;
  canvas->DrawText(x, y, text, ink);
  return canvas;
}

TEST(LabeledProgressCtrlDrawing, EmptyBarShowsZeroInWindowTextOnButtonFace) {
  CLabeledProgressCtrl ctrl;
  auto canvas = Draw(ctrl);
  // The border's top-left pixel is the shadow colour.
  EXPECT_EQ(canvas->GetPixel(0, 0), GetSystemColor(SystemColor::kButtonShadow));
  EXPECT_EQ(
      CountIf(*canvas, kInLeft, kInRight, kInTop, kInBottom, [](Color c) { return c == kBar; }), 0);
  auto reference = ReferenceText(u"0%", kFace, GetSystemColor(SystemColor::kWindowText));
  int dark = 0;
  for (int y = kInTop; y < kInBottom; ++y)
    for (int x = kInLeft; x < kInRight; ++x) {
      // The whole inner area must match the reference pixel for pixel. The dark count then proves
      // the text was not blank in both.
      ASSERT_EQ(canvas->GetPixel(x, y), reference->GetPixel(x, y)) << x << "," << y;
      dark += IsDark(canvas->GetPixel(x, y));
    }
  EXPECT_GT(dark, 5);
}

TEST(LabeledProgressCtrlDrawing, TwoOfThreeStepsCoverTwoThirdsAndRead67) {
  CLabeledProgressCtrl ctrl;
  ctrl.SendMessage(PBM_SETSTEP, 1, 0);
  ctrl.SendMessage(PBM_SETRANGE32, 0, 3);
  ctrl.SendMessage(PBM_STEPIT, 0, 0);
  ctrl.SendMessage(PBM_STEPIT, 0, 0);
  auto canvas = Draw(ctrl);
  int barEnd = kInLeft + (kInRight - kInLeft) * 2 / 3;  // trunc(296 * 2/3) = 197
  // The bar ends exactly at the truncated two-thirds point and fills the full inner height.
  EXPECT_EQ(canvas->GetPixel(barEnd - 1, kInTop), kBar);
  EXPECT_EQ(canvas->GetPixel(barEnd, kInTop), kFace);
  EXPECT_EQ(canvas->GetPixel(kInLeft, kInBottom - 1), kBar);
  // "67" lies wholly over the bar, so it is drawn in the bar-text colour.
  auto reference = ReferenceText(u"67%", kBar, GetSystemColor(SystemColor::kWindow));
  for (int y = kInTop; y < kInBottom; ++y)
    for (int x = kInLeft; x < barEnd; ++x)
      ASSERT_EQ(canvas->GetPixel(x, y), reference->GetPixel(x, y)) << x << "," << y;
}

TEST(LabeledProgressCtrlDrawing, FullBarDrawsTheTextOnlyInBarTextColour) {
  CLabeledProgressCtrl ctrl;
  ctrl.SendMessage(PBM_SETPOS, 100, 0);
  auto canvas = Draw(ctrl);
  // With the bar full, no window-text ink remains anywhere inside the border.
  EXPECT_EQ(CountIf(*canvas, kInLeft, kInRight, kInTop, kInBottom, IsDark), 0);
  EXPECT_GT(CountIf(*canvas, kInLeft, kInRight, kInTop, kInBottom, IsWhite), 5);
  EXPECT_EQ(canvas->GetPixel(kInRight - 1, kInTop), kBar);
}

TEST(LabeledProgressCtrlDrawing, TextHalfOverTheBarIsSplitAtTheBarEdge) {
  CLabeledProgressCtrl ctrl;
  ctrl.SendMessage(PBM_SETPOS, 50, 0);
  auto canvas = Draw(ctrl);
  // edge = 2 + 296 / 2 = 150. Glyphs left of it use the bar-text colour and those right of it use
  // window text, so both kinds appear within 15 pixels of the edge.
  int edge = kInLeft + (kInRight - kInLeft) / 2;
  EXPECT_EQ(CountIf(*canvas, kInLeft, edge, kInTop, kInBottom, IsDark), 0);
  EXPECT_GT(CountIf(*canvas, edge - 15, edge, kInTop, kInBottom, IsWhite), 3);
  EXPECT_EQ(CountIf(*canvas, edge, kInRight, kInTop, kInBottom, IsWhite), 0);
  EXPECT_GT(CountIf(*canvas, edge, edge + 15, kInTop, kInBottom, IsDark), 3);
}

TEST(LabeledProgressCtrlDrawing, NothingIsDrawnForAnEmptyRange) {
  CLabeledProgressCtrl ctrl;
  ctrl.SendMessage(PBM_SETRANGE32, 5, 5);
  auto canvas = Canvas::CreateOffscreen(kW, kH);
  // With min equal to max, Paint reports false and leaves every pixel at 0.
  EXPECT_FALSE(ctrl.Paint(*canvas));
  EXPECT_EQ(CountIf(*canvas, 0, kW, 0, kH, [](Color c) { return c != 0; }), 0);
}

TEST(LabeledProgressCtrlDrawing, TextSourcesAndMarqueeBlock) {
  struct Case {
    const char* name;
    std::function<void(CLabeledProgressCtrl&)> setUp;
    bool expectText;
  };
  const std::vector<Case> cases = {
      {"no percent and no window text: bar only",
       [](CLabeledProgressCtrl& c) { c.SendMessage(LPC_SETSHOWPERCENT, 0, 0); }, false},
      {"no percent shows the window text",
       [](CLabeledProgressCtrl& c) {
         c.SendMessage(LPC_SETSHOWPERCENT, 0, 0);
         c.SetWindowText(u"Busy");
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLabeledProgressCtrl ctrl;
    ctrl.SendMessage(PBM_SETPOS, 30, 0);
    c.setUp(ctrl);
    auto canvas = Draw(ctrl);
    // Any pixel that is neither bar nor face counts as text ink.
    int textPixels = CountIf(*canvas, kInLeft, kInRight, kInTop, kInBottom,
                             [](Color p) { return p != kBar && p != kFace; });
    EXPECT_EQ(textPixels > 0, c.expectText);
  }

  // Marquee at 60 of 0..100 on 296 inner pixels: block of 59 ending at 2 + 177.
  CLabeledProgressCtrl ctrl;
  ctrl.SendMessage(PBM_SETMARQUEE, 1, 0);
  ctrl.SendMessage(PBM_SETPOS, 60, 0);
  auto canvas = Draw(ctrl);
  // The 59-pixel block is 20 percent of 296, truncated, and ends at 179 exclusive, so it spans 120
  // through 178.
  EXPECT_EQ(canvas->GetPixel(119, kInTop), kFace);
  EXPECT_EQ(canvas->GetPixel(120, kInTop), kBar);
  EXPECT_EQ(canvas->GetPixel(178, kInTop), kBar);
  EXPECT_EQ(canvas->GetPixel(179, kInTop), kFace);
}

TEST(LabeledProgressCtrlDrawing, VerticalBarGrowsUpwardsWithRotatedText) {
  CLabeledProgressCtrl ctrl;
  ctrl.SetStyle(PBS_SMOOTH | PBS_VERTICAL);
  ctrl.SendMessage(PBM_SETPOS, 50, 0);
  // Canvas is 22 wide and 300 tall. edge = 300 - 2 - 148 = 150, and the bar grows up from the
  // bottom inner edge to that row.
  auto canvas = Draw(ctrl, kH, kW);
  int edge = kW - 2 - (kW - 4) / 2;
  EXPECT_EQ(canvas->GetPixel(kInLeft, edge), kBar);
  EXPECT_EQ(canvas->GetPixel(kInLeft, edge - 1), kFace);
  // Text below the edge is over the bar in white ink, and text above it is dark.
  EXPECT_GT(CountIf(*canvas, kInLeft, kH - 2, edge, edge + 15, IsWhite), 3);
  EXPECT_GT(CountIf(*canvas, kInLeft, kH - 2, edge - 15, edge, IsDark), 3);
}

}  // namespace
