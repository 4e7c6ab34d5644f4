// POSIX backend: this file may hold only POSIX code (GTK 3 over X11).
#include <gtk/gtk.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "platform/posix/ui_internal.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "platform/ui.h"

namespace platform {

namespace {

// The start-up lambda sets g_started only after gtk_init_check succeeds. call_once treats a normal
// return as done, so a failed start is not retried and every later call keeps seeing false.
std::once_flag g_startOnce;
bool g_started = false;
// The thread that ran the start-up. GTK calls in this file are made on it, either directly or by
// posting to the default main context.
std::thread::id g_uiThread;

// A paint asked for from a blocking handler must not hang it when the window cannot paint.
constexpr auto kUpdateNowLimit = std::chrono::milliseconds(250);
// How long another thread waits for the user-interface thread to carry out its repaint.
constexpr uint32_t kCrossThreadWaitMs = 2000;

// Before start-up this is false on every thread.
bool OnUiThread() { return g_started && std::this_thread::get_id() == g_uiThread; }

// Added to the whole screen at application priority. It therefore applies to every dialog window
// and button this file creates.
const char* kStyleSheet =
    "window { background-color: #f0f0f0; }\n"
    "window, window * { font-family: 'DejaVu Sans', 'WenQuanYi Micro Hei', sans-serif;"
    " font-size: 8pt; }\n"
    "button { padding: 0px 4px; min-height: 0px; }\n";

// One posted call. alive is a weak copy of the dialog's token, so the call is skipped once the
// dialog's destructor has reset it.
struct PostedCall {
  std::weak_ptr<void> alive;
  std::function<void()> fn;
};

// Runs on the thread that iterates the default main context. G_SOURCE_REMOVE makes it run once,
// after which GLib frees the record through FreePosted.
gboolean RunPosted(gpointer data) {
  auto* call = static_cast<PostedCall*>(data);
  if (!call->alive.expired() && call->fn) call->fn();
  return G_SOURCE_REMOVE;
}

void FreePosted(gpointer data) { delete static_cast<PostedCall*>(data); }

// Callable from any thread. The record is owned by the idle source from here on.
void PostToUi(const std::shared_ptr<void>& alive, std::function<void()> fn) {
  g_idle_add_full(G_PRIORITY_DEFAULT, RunPosted, new PostedCall{alive, std::move(fn)}, FreePosted);
}

// Pixels per dialog unit: a template x or width becomes x * baseX / 4, and a y or height becomes y
// * baseY / 8. These defaults stay when no off-screen canvas can be made.
struct DialogUnits {
  int baseX = 6, baseY = 13;
};

// Measures the 52 letters in the dialog font. A width of 312 and a height of 13 give baseX = (312
// / 26 + 1) / 2 = 6 and baseY = 13. The max(1, ...) keeps a zero measure from giving zero units.
DialogUnits MeasureDialogUnits(const FontSpec& font) {
  DialogUnits units;
  auto canvas = Canvas::CreateOffscreen(8, 8);
  if (!canvas) return units;
  canvas->SelectFont(font);
  TextSize size = canvas->MeasureText(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // The average width is rounded the way dialog units have always been rounded.
  units.baseX = std::max(1, (size.cx / 26 + 1) / 2);
  units.baseY = std::max(1, size.cy);
  return units;
}

}  // namespace

// The first caller's thread becomes the UI thread. Later callers on any thread only get the stored
// result.
bool EnsureUiStarted() {
  std::call_once(g_startOnce, [] {
    // xdotool, screenshots and window lookup by process all speak X11.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) return;
    // The insensitive button must look insensitive at once, not after a fade.
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kStyleSheet, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // Adding the provider gives the screen its own reference, so the local one can be dropped.
    g_object_unref(css);
    g_uiThread = std::this_thread::get_id();
    g_started = true;
  });
  return g_started;
}

int ScreenDpi() { return 96; }

// ---- windows ----

class WindowImpl final : public Window {
 public:
  // No widget exists until RunModal calls Build for a control or Adopt for the dialog. Until then
  // the text and enabled state live only in this record.
  WindowImpl(Dialog::Impl* owner, const ControlTemplate& layout, bool isDialog)
      : owner_(owner),
        layout_(layout),
        isDialog_(isDialog),
        text_(layout.text),
        enabled_(!layout.disabled) {}

  int Id() const override { return layout_.id; }

  // The text is stored under the lock first, so GetText sees it at once on any thread. The widget
  // follows on the UI thread.
  void SetText(const std::u16string& text) override {
    {
      std::lock_guard<std::mutex> hold(lock_);
      text_ = text;
    }
    RunOnUi([this] { ApplyText(); });
  }

  std::u16string GetText() const override {
    std::lock_guard<std::mutex> hold(lock_);
    return text_;
  }

  // The lambda reads enabled_ when it runs, not when it was posted, so several quick calls end at
  // the last value.
  void Enable(bool enable) override {
    enabled_ = enable;
    RunOnUi([this] {
      if (widget_) gtk_widget_set_sensitive(widget_, enabled_.load());
    });
  }

  bool IsEnabled() const override { return enabled_; }

  // The size last set or computed from the template, not the size GTK allocated.
  Rect ClientRect() const override { return Rect{0, 0, width_.load(), height_.load()}; }

  void SetSize(int width, int height) override {
    width_ = width;
    height_ = height;
    RunOnUi([this] {
      if (widget_) gtk_widget_set_size_request(widget_, width_, height_);
    });
  }

  FontSpec Font() const override { return font_; }

  // OnDraw copies the handler under this lock before calling it. A handler replaced during a paint
  // finishes with the old copy.
  void SetPaintHandler(std::function<void(Canvas&)> handler) override {
    std::lock_guard<std::mutex> hold(lock_);
    paint_ = std::move(handler);
  }

  // Only queues a redraw; UpdateNow is the call that waits for the frame.
  void Invalidate() override {
    RunOnUi([this] {
      if (widget_) gtk_widget_queue_draw(widget_);
    });
  }

  void UpdateNow() override;
  void SetTimer(uintptr_t id, uint32_t periodMs, std::function<void(uintptr_t)> proc) override;
  void KillTimer(uintptr_t id) override;

  // User-interface thread only.
  GtkWidget* Build(const DialogUnits& units, const FontSpec& font);
  void Unbuild();
  // The dialog's own record: its widget is the top-level window.
  void Adopt(GtkWidget* window, int width, int height, const FontSpec& font) {
    widget_ = window;
    width_ = width;
    height_ = height;
    font_ = font;
  }
  GtkWidget* widget() const { return widget_; }
  void ApplyText();
  void KillAllTimers();

 private:
  // Owned by its GLib timeout source and freed by the source's destroy notify.
  struct Timer {
    WindowImpl* window;
    std::weak_ptr<void> alive;
    uintptr_t id;
    std::function<void(uintptr_t)> proc;
  };

  void RunOnUi(std::function<void()> fn);
  void PaintNowOnUi();
  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
  static void OnClicked(GtkButton* button, gpointer self);
  static gboolean OnTimer(gpointer data);
  void DrawText(cairo_t* cr);

  Dialog::Impl* owner_;
  ControlTemplate layout_;
  bool isDialog_;
  // Guards text_ and paint_. The other fields are atomic or used on the UI thread only.
  mutable std::mutex lock_;
  std::u16string text_;
  std::atomic<bool> enabled_;
  std::atomic<int> width_{0}, height_{0};
  FontSpec font_;
  std::function<void(Canvas&)> paint_;
  // OnDraw adds one after every draw. PaintNowOnUi compares this count with a snapshot to know a
  // frame was drawn.
  std::atomic<unsigned> paints_{0};
  GtkWidget* widget_ = nullptr;
  // Maps caller timer ids to GLib source ids. It is touched only on the UI thread.
  std::map<uintptr_t, guint> timers_;
};

struct Dialog::Impl {
  DialogTemplate layout;
  Dialog* self = nullptr;
  // Posted calls and timers hold weak copies of this token; Dialog's destructor resets it.
  std::shared_ptr<void> alive = std::make_shared<int>(0);
  std::unique_ptr<WindowImpl> window;
  std::map<int, std::unique_ptr<WindowImpl>> controls;
  std::vector<WindowImpl*> order;
  GMainLoop* loop = nullptr;
  // running is true from just before onInit until the loop ends. ended may already be set by
  // onInit, in which case RunModal never shows the window.
  std::atomic<bool> running{false};
  std::atomic<bool> ended{false};
  std::atomic<intptr_t> result{Dialog::kCancel};
  std::unique_ptr<Picture> icon;
  bool topMost = false;
  bool centre = false;
  int focus = 0;

  // The result is stored before the loop quits, so RunModal returns this value. With no loop yet,
  // ended alone stops RunModal from starting one.
  void EndNow(intptr_t value) {
    result = value;
    ended = true;
    if (loop) g_main_loop_quit(loop);
  }
  // Ignored once ended. With an onCancel handler, the dialog ends only if the handler returns
  // true.
  void Cancel() {
    if (ended) return;
    if (!self->onCancel || self->onCancel()) EndNow(Dialog::kCancel);
  }
  // Escape is consumed; other keys return FALSE and reach the focused widget.
  static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    if (event->keyval != GDK_KEY_Escape) return FALSE;
    static_cast<Impl*>(data)->Cancel();
    return TRUE;
  }
  // Returning TRUE keeps GTK from destroying the window, which RunModal destroys itself.
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    // The dialog decides itself when its window goes away.
    static_cast<Impl*>(data)->Cancel();
    return TRUE;
  }
};

// Dropped before start-up. On the UI thread it runs at once; elsewhere it is posted and skipped if
// the dialog is destroyed first.
void WindowImpl::RunOnUi(std::function<void()> fn) {
  if (!g_started) return;
  if (OnUiThread()) {
    fn();
    return;
  }
  PostToUi(owner_->alive, std::move(fn));
}

// Controls other than push buttons draw text_ themselves in DrawText, so a redraw is enough.
void WindowImpl::ApplyText() {
  if (!widget_) return;
  std::u16string text = GetText();
  if (isDialog_) {
    gtk_window_set_title(GTK_WINDOW(widget_), ToUtf8(text).c_str());
  } else if (layout_.kind == ControlKind::kPushButton) {
    gtk_button_set_label(GTK_BUTTON(widget_), ToUtf8(text).c_str());
  } else {
    gtk_widget_queue_draw(widget_);
  }
}

void WindowImpl::PaintNowOnUi() {
  if (!widget_ || !gtk_widget_is_drawable(widget_)) return;
  unsigned before = paints_;
  gtk_widget_queue_draw(widget_);
  // Pending events alone do not tell whether the frame was drawn; wait for our draw handler.
  auto deadline = std::chrono::steady_clock::now() + kUpdateNowLimit;
  // Only drawing areas count paints through OnDraw. For the dialog and push buttons, nothing is
  // waited for and only the flush is done.
  bool counts = !isDialog_ && layout_.kind != ControlKind::kPushButton;
  // Runs the main context without blocking, sleeping 1 ms when idle. It stops once a new draw is
  // counted or 250 ms have passed.
  while (counts && paints_ == before && std::chrono::steady_clock::now() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  gdk_display_flush(gdk_display_get_default());
}

// From another thread the paint is posted and the caller waits up to 2000 ms. The shared Event
// outlives a wait that times out. If the dialog dies first, the post is skipped and the wait
// simply times out.
void WindowImpl::UpdateNow() {
  if (!g_started || !owner_->running) return;
  if (OnUiThread()) {
    PaintNowOnUi();
    return;
  }
  auto done = std::make_shared<Event>();
  PostToUi(owner_->alive, [this, done] {
    PaintNowOnUi();
    done->Set();
  });
  done->Wait(kCrossThreadWaitMs);
}

// Returning G_SOURCE_CONTINUE keeps the timer repeating until its source is removed.
gboolean WindowImpl::OnTimer(gpointer data) {
  auto* timer = static_cast<Timer*>(data);
  if (!timer->alive.expired() && timer->proc) {
    // Copy: the procedure may kill its own timer, which frees this record.
    auto proc = timer->proc;
    uintptr_t id = timer->id;
    proc(id);
  }
  return G_SOURCE_CONTINUE;
}

// Replaces any timer with the same id, and a period of 0 becomes 1 ms. KillTimer runs directly
// here because this lambda is already on the UI thread.
void WindowImpl::SetTimer(uintptr_t id, uint32_t periodMs, std::function<void(uintptr_t)> proc) {
  RunOnUi([this, id, periodMs, proc = std::move(proc)] {
    KillTimer(id);
    auto* timer = new Timer{this, owner_->alive, id, proc};
    timers_[id] = g_timeout_add_full(G_PRIORITY_DEFAULT, std::max<uint32_t>(periodMs, 1), OnTimer,
                                     timer, [](gpointer p) { delete static_cast<Timer*>(p); });
  });
}

// Erased from the map first, because g_source_remove runs the destroy notify that frees the Timer.
// An unknown id is ignored.
void WindowImpl::KillTimer(uintptr_t id) {
  RunOnUi([this, id] {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    guint source = it->second;
    timers_.erase(it);
    g_source_remove(source);
  });
}

// Removing each source also frees its Timer record.
void WindowImpl::KillAllTimers() {
  for (auto& [id, source] : timers_) g_source_remove(source);
  timers_.clear();
}

// Static text wraps at the control width. Other kinds draw one line, centred vertically and greyed
// when disabled.
void WindowImpl::DrawText(cairo_t* cr) {
  std::u16string text = GetText();
  int width = gtk_widget_get_allocated_width(widget_);
  int height = gtk_widget_get_allocated_height(widget_);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* desc = MakeFontDescription(font_);
  pango_layout_set_font_description(layout, desc);
  // The layout keeps its own copy of the description.
  pango_font_description_free(desc);
  std::string utf8 = ToUtf8(text);
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  int x = 0, y = 0;
  Color color = GetSystemColor(SystemColor::kWindowText);
  if (layout_.kind == ControlKind::kStaticText) {
    pango_layout_set_width(layout, width * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  } else {
    // One line that keeps its end in view, as an edit box scrolls to its caret.
    int tw = 0, th = 0;
    pango_layout_get_pixel_size(layout, &tw, &th);
    // With a width of 100 and text 120 wide, x = 100 - 120 - 1 = -21, so the start is cut off and
    // the end shows. Text 50 wide gets x = 1.
    x = tw + 2 > width ? width - tw - 1 : 1;
    y = std::max(0, (height - th) / 2);
    if (!enabled_) color = GetSystemColor(SystemColor::kGrayText);
  }
  // The clip keeps text at a negative x, or wrapped past the height, inside the control.
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, RedOf(color) / 255.0, GreenOf(color) / 255.0, BlueOf(color) / 255.0);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

// Custom controls hand a canvas over GTK's cairo context to the paint handler; other kinds draw
// their text. paints_ is counted even without a handler, so UpdateNow still sees the frame.
gboolean WindowImpl::OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* self = static_cast<WindowImpl*>(data);
  if (self->layout_.kind == ControlKind::kCustom) {
    std::function<void(Canvas&)> paint;
    {
      std::lock_guard<std::mutex> hold(self->lock_);
      paint = self->paint_;
    }
    if (paint) {
      auto canvas = WrapWindowContext(cr, gtk_widget_get_allocated_width(widget),
                                      gtk_widget_get_allocated_height(widget));
      canvas->SelectFont(self->font_);
      paint(*canvas);
    }
  } else {
    self->DrawText(cr);
  }
  ++self->paints_;
  return TRUE;
}

// Checks enabled_ as well as relying on GTK's sensitivity before forwarding the click as
// onCommand.
void WindowImpl::OnClicked(GtkButton*, gpointer data) {
  auto* self = static_cast<WindowImpl*>(data);
  Dialog* dialog = self->owner_->self;
  if (self->enabled_ && dialog->onCommand) dialog->onCommand(self->layout_.id);
}

// With baseX 6 and baseY 13, cx 50 gives 50 * 6 / 4 = 75 pixels and cy 14 gives 182 / 8 = 22. Push
// buttons become GTK buttons; every other kind becomes a drawing area painted by OnDraw.
GtkWidget* WindowImpl::Build(const DialogUnits& units, const FontSpec& font) {
  font_ = font;
  width_ = layout_.cx * units.baseX / 4;
  height_ = layout_.cy * units.baseY / 8;
  switch (layout_.kind) {
    case ControlKind::kPushButton:
      widget_ = gtk_button_new_with_label(ToUtf8(GetText()).c_str());
      gtk_widget_set_can_focus(widget_, layout_.tabStop);
      g_signal_connect(widget_, "clicked", G_CALLBACK(OnClicked), this);
      break;
    default:
      widget_ = gtk_drawing_area_new();
      g_signal_connect(widget_, "draw", G_CALLBACK(OnDraw), this);
      break;
  }
  gtk_widget_set_size_request(widget_, width_, height_);
  gtk_widget_set_sensitive(widget_, enabled_);
  return widget_;
}

// Only the pointer is cleared; the widget goes with the top-level window that RunModal destroys.
// Afterwards Self and Control return null.
void WindowImpl::Unbuild() {
  KillAllTimers();
  widget_ = nullptr;
}

// ---- dialog ----

Dialog::Dialog(DialogTemplate layout) : impl_(std::make_unique<Impl>()) {
  impl_->layout = std::move(layout);
  impl_->self = this;
  // The dialog's own record is a default template that carries only the caption.
  ControlTemplate self;
  self.text = impl_->layout.caption;
  impl_->window = std::make_unique<WindowImpl>(impl_.get(), self, true);
  for (const ControlTemplate& control : impl_->layout.controls) {
    auto window = std::make_unique<WindowImpl>(impl_.get(), control, false);
    impl_->order.push_back(window.get());
    impl_->controls[control.id] = std::move(window);
  }
}

Dialog::~Dialog() {
  // Pending posted calls and timers check this before touching anything of the dialog.
  impl_->alive.reset();
}

// Null outside RunModal, when the window does not exist.
Window* Dialog::Self() { return impl_->window->widget() ? impl_->window.get() : nullptr; }

Window* Dialog::Control(int id) {
  auto it = impl_->controls.find(id);
  if (it == impl_->controls.end() || !it->second->widget()) return nullptr;
  return it->second.get();
}

// Must run on the thread that started GTK; otherwise, or when GTK cannot start, it returns
// kModalFailed.
intptr_t Dialog::RunModal() {
  if (!EnsureUiStarted()) return kModalFailed;
  if (!OnUiThread()) return kModalFailed;
  Impl& d = *impl_;
  // Reset so that the same dialog can be run again.
  d.ended = false;
  d.result = kCancel;
  DialogUnits units = MeasureDialogUnits(d.layout.font);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* fixed = gtk_fixed_new();
  gtk_widget_set_size_request(fixed, d.layout.cx * units.baseX / 4, d.layout.cy * units.baseY / 8);
  gtk_container_add(GTK_CONTAINER(window), fixed);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_deletable(GTK_WINDOW(window), FALSE);
  gtk_window_set_title(GTK_WINDOW(window), ToUtf8(d.layout.caption).c_str());
  g_signal_connect(window, "key-press-event", G_CALLBACK(Impl::OnKey), &d);
  g_signal_connect(window, "delete-event", G_CALLBACK(Impl::OnDelete), &d);
  // Each control's template is found again by id. The control is then placed at pixel position x *
  // baseX / 4, y * baseY / 8.
  for (WindowImpl* control : d.order) {
    const ControlTemplate* layout = nullptr;
    for (const auto& c : d.layout.controls)
      if (c.id == control->Id()) layout = &c;
    GtkWidget* widget = control->Build(units, d.layout.font);
    gtk_fixed_put(GTK_FIXED(fixed), widget, layout->x * units.baseX / 4,
                  layout->y * units.baseY / 8);
  }
  d.window->Adopt(window, d.layout.cx * units.baseX / 4, d.layout.cy * units.baseY / 8,
                  d.layout.font);

  // Set before onInit, with every widget already built, so UpdateNow, Self and Control work inside
  // it.
  d.running = true;
  if (onInit) onInit();
  if (!d.ended) {
    gtk_widget_show_all(window);
    // Centring and focus requested during onInit were only recorded; they take effect here, focus
    // after the window is presented.
    if (d.centre) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER_ALWAYS);
    gtk_window_present(GTK_WINDOW(window));
    if (d.focus) {
      if (Window* w = Control(d.focus))
        gtk_widget_grab_focus(static_cast<WindowImpl*>(w)->widget());
    }
    d.loop = g_main_loop_new(nullptr, FALSE);
    if (!d.ended) g_main_loop_run(d.loop);
    g_main_loop_unref(d.loop);
    d.loop = nullptr;
  }
  // Timers are removed and widget pointers cleared before the window is destroyed, so no record
  // points into destroyed widgets.
  d.running = false;
  for (WindowImpl* control : d.order) control->Unbuild();
  d.window->Unbuild();
  gtk_widget_destroy(window);
  // Let the server see the window go before the caller carries on.
  gdk_display_sync(gdk_display_get_default());
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  return d.result;
}

// From another thread the end takes effect when the UI loop runs the posted call. It never takes
// effect if the dialog is destroyed first.
void Dialog::End(intptr_t result) {
  if (OnUiThread()) {
    impl_->EndNow(result);
    return;
  }
  Impl* d = impl_.get();
  PostToUi(d->alive, [d, result] { d->EndNow(result); });
}

void Dialog::SetTitle(const std::u16string& title) { impl_->window->SetText(title); }

// Applies only while the window exists.
void Dialog::SetIcon(const Picture& icon) {
  if (GtkWidget* w = impl_->window->widget())
    gtk_window_set_icon(GTK_WINDOW(w), icon.impl().pixbuf);
}

void Dialog::SetTopMost(bool topMost) {
  impl_->topMost = topMost;
  if (GtkWidget* w = impl_->window->widget()) gtk_window_set_keep_above(GTK_WINDOW(w), topMost);
}

// Recorded in centre, so a call made before the window is shown is applied by RunModal.
void Dialog::CenterOnScreen() {
  impl_->centre = true;
  if (GtkWidget* w = impl_->window->widget())
    gtk_window_set_position(GTK_WINDOW(w), GTK_WIN_POS_CENTER_ALWAYS);
}

// Stored for RunModal to apply after presenting the window. Focus is grabbed at once only when the
// control's widget is realized.
void Dialog::SetFocus(int controlId) {
  impl_->focus = controlId;
  if (Window* w = Control(controlId)) {
    if (gtk_widget_get_realized(static_cast<WindowImpl*>(w)->widget()))
      gtk_widget_grab_focus(static_cast<WindowImpl*>(w)->widget());
  }
}

// False whenever no realized window exists.
bool Dialog::IsMinimized() const {
  GtkWidget* w = impl_->window->widget();
  if (!w || !gtk_widget_get_realized(w)) return false;
  return gdk_window_get_state(gtk_widget_get_window(w)) & GDK_WINDOW_STATE_ICONIFIED;
}

// Dropped before GTK has started.
void Dialog::Post(std::function<void()> fn) {
  if (!g_started) return;
  PostToUi(impl_->alive, std::move(fn));
}

}  // namespace platform
