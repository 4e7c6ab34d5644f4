// Windows, drawing and pictures.
//
// What the portable user interface relies on:
// - The toolkit starts lazily. EnsureUiStarted is cheap after the first call; it fails (false)
//   when there is no display, and then no dialog can be shown. Everything else that needs a
//   display fails softly when there is none (a dialog's RunModal returns kModalFailed).
// - Canvas, Picture and the system colours need no display: an off-screen canvas can be drawn
//   into and read back by pixel anywhere, which is how the controls' drawing is checked.
// - A Dialog is built from a layout in dialog units (converted to pixels with the base units
//   of the layout's font) and run modally on the thread that calls RunModal, the user-interface
//   thread. Every callback it makes (init, command, paint, timer, cancel) runs on that thread,
//   inside RunModal.
// - Window::UpdateNow repaints at once and returns after the paint handler has run (bounded
//   by a short time limit so a hidden window cannot hang the caller). It may be called from
//   any thread: from another thread the repaint is handed to the user-interface thread and
//   the caller waits for it. Invalidate and SetText may also be called from any thread.
// - Colours are 0x00BBGGRR, as the system's colour values are stored.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform {

using Color = uint32_t;
constexpr Color Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<Color>(r) | (static_cast<Color>(g) << 8) | (static_cast<Color>(b) << 16);
}
constexpr uint8_t RedOf(Color c) { return c & 0xFF; }
constexpr uint8_t GreenOf(Color c) { return (c >> 8) & 0xFF; }
constexpr uint8_t BlueOf(Color c) { return (c >> 16) & 0xFF; }

enum class SystemColor {
  kHighlight,
  kButtonFace,
  kButtonShadow,
  kWindowText,
  kWindow,
  kMenu,
  kGrayText,
};
// Fixed values of a classic light theme, so a drawing looks the same with or without a display.
Color GetSystemColor(SystemColor which);

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool operator==(const Rect&) const = default;
};

struct TextSize {
  int cx = 0, cy = 0;
};

// A font as the layout names it. Faces that the system lacks fall back to its sans-serif face
// (with a CJK face behind it). escapement is in tenths of a degree: 900 runs text upwards.
struct FontSpec {
  std::u16string face = u"MS Shell Dlg";
  int pointSize = 8;
  int escapement = 0;
  bool operator==(const FontSpec&) const = default;
};

// A decoded picture (JPEG, GIF, PNG, BMP) held in memory, independent of any display.
class Picture {
 public:
  struct Impl;
  explicit Picture(std::unique_ptr<Impl> impl);
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  // Null when the data is not a picture the decoder reads (nothing is logged).
  static std::unique_ptr<Picture> Decode(std::span<const uint8_t> data);
  int Width() const;
  int Height() const;
  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Something to draw on: an off-screen bitmap, or a window while it paints. Drawing outside the
// canvas or outside the clip rectangle is silently cut off. Not thread-safe: one thread draws
// at a time (callers that share a canvas between threads lock around it).
class Canvas {
 public:
  struct Impl;
  explicit Canvas(std::unique_ptr<Impl> impl);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // A bitmap of width x height filled with black; null when the size is not positive or the
  // memory is not available. Needs no display.
  static std::unique_ptr<Canvas> CreateOffscreen(int width, int height);

  int Width() const;
  int Height() const;
  // The area being painted: the whole canvas for a bitmap, the invalid area for a window.
  Rect ClipBox() const;

  void FillRect(const Rect& rect, Color color);
  // A flat sunken border along rect (two pixels deep); rect is shrunk by the border.
  void DrawFlatSunkenEdge(Rect& rect);

  void SelectFont(const FontSpec& font);
  const FontSpec& SelectedFont() const;
  // The extent of text in the selected font, in pixels; cx runs along the text's direction.
  TextSize MeasureText(std::u16string_view text) const;
  // Text with its top-left origin at (x, y) and a transparent background. With an escapement
  // of 900 the text runs upwards from (x, y), which is then its bottom-left corner.
  void DrawText(int x, int y, std::u16string_view text, Color color);

  // From now on (x, y) in drawing coordinates is the canvas's top-left pixel, so that a
  // bitmap holding only part of a window can be drawn on in the window's coordinates.
  // ClipBox follows; GetPixel and CopyFrom's source rectangle stay in bitmap pixels.
  void SetOrigin(int x, int y);

  // Drawing is confined to rect (within the canvas) until ResetClip.
  void SetClip(const Rect& rect);
  void ResetClip();

  // Copies src's area srcRect to (x, y) in one step.
  void CopyFrom(const Canvas& src, const Rect& srcRect, int x, int y);
  // The whole picture scaled into dest. False when the picture cannot be drawn.
  bool DrawPicture(const Picture& picture, const Rect& dest);

  // Off-screen canvases only (0 on a window): the pixel at (x, y), 0 outside.
  Color GetPixel(int x, int y) const;
  // Off-screen canvases only: a PNG file of the canvas, for looking at a drawing.
  bool SavePng(const std::u16string& path) const;

  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Starts the toolkit on first use; false (every time) when no display can be opened.
bool EnsureUiStarted();
// The DPI that picture sizes are converted with; 96 without a display.
int ScreenDpi();

enum class ControlKind {
  kCustom,      // drawn by the portable code through SetPaintHandler
  kPushButton,  // reports a click through the dialog's command handler
  kStaticText,  // left-aligned text
  kEdit,        // one line of text without border, read-only
};

struct ControlTemplate {
  int id = 0;
  ControlKind kind = ControlKind::kCustom;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  std::u16string text;
  bool tabStop = false;
  bool disabled = false;
  bool border = false;
};

struct DialogTemplate {
  int cx = 0, cy = 0;  // dialog units
  FontSpec font;
  std::u16string caption;
  std::vector<ControlTemplate> controls;  // in tab order
};

class Dialog;

// One control of a dialog, or the dialog itself. Owned by the dialog; valid while it lives.
class Window {
 public:
  virtual ~Window() = default;

  virtual int Id() const = 0;
  virtual void SetText(const std::u16string& text) = 0;
  virtual std::u16string GetText() const = 0;
  virtual void Enable(bool enable) = 0;
  virtual bool IsEnabled() const = 0;
  // Client rectangle in pixels, at (0, 0).
  virtual Rect ClientRect() const = 0;
  // Resizes without moving it.
  virtual void SetSize(int width, int height) = 0;
  // The font the dialog's layout gives it.
  virtual FontSpec Font() const = 0;

  // Custom controls: called on the user-interface thread with a canvas of the control's
  // client area whenever it needs painting.
  virtual void SetPaintHandler(std::function<void(Canvas&)> handler) = 0;
  // Asks for a paint later; any thread.
  virtual void Invalidate() = 0;
  // Paints now and returns once the paint handler has run (or a short limit has passed);
  // any thread.
  virtual void UpdateNow() = 0;

  // A repeating timer on the user-interface thread; a second SetTimer with the same id
  // replaces the first. KillTimer of an unknown id does nothing.
  virtual void SetTimer(uintptr_t id, uint32_t periodMs, std::function<void(uintptr_t)> proc) = 0;
  virtual void KillTimer(uintptr_t id) = 0;
};

inline constexpr intptr_t kModalFailed = -1;

class Dialog {
 public:
  struct Impl;
  explicit Dialog(DialogTemplate layout);
  ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Handlers, set before RunModal; all run on the user-interface thread.
  // After the window and its controls exist, before it is shown.
  std::function<void()> onInit;
  // A push button was clicked.
  std::function<void(int id)> onCommand;
  // Escape was pressed, or the window manager asked the window to close. Return true to let
  // the dialog end with kCancel. Without a handler the dialog ends.
  std::function<bool()> onCancel;

  static constexpr intptr_t kCancel = 2;

  // Builds and shows the dialog and runs until End; returns End's result, or kModalFailed
  // when there is no display or the window cannot be made.
  intptr_t RunModal();
  // Ends RunModal with result after the current handler returns. Any thread.
  void End(intptr_t result);

  // The dialog window itself; null before RunModal has built it.
  Window* Self();
  // A control of the layout; null before RunModal has built it or for an unknown id.
  Window* Control(int id);

  void SetTitle(const std::u16string& title);
  void SetIcon(const Picture& icon);
  void SetTopMost(bool topMost);
  void CenterOnScreen();
  void SetFocus(int controlId);
  bool IsMinimized() const;

  // Runs fn on the user-interface thread soon; any thread, also while RunModal is not running
  // (fn then runs when it next runs, or never).
  void Post(std::function<void()> fn);

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
