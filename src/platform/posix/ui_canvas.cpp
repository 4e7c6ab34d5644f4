// POSIX backend: this file may hold only POSIX code (Cairo, Pango and GdkPixbuf).
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <pango/pangocairo.h>

#include <cmath>

#include "platform/posix/ui_internal.h"
#include "platform/text.h"
#include "platform/ui.h"

namespace platform {

// Each listed colour maps to a fixed RGB value; any value outside the listed cases yields 0.
Color GetSystemColor(SystemColor which) {
  switch (which) {
    case SystemColor::kHighlight:
      return Rgb(0x33, 0x99, 0xFF);
    case SystemColor::kButtonFace:
      return Rgb(0xF0, 0xF0, 0xF0);
    case SystemColor::kButtonShadow:
      return Rgb(0xA0, 0xA0, 0xA0);
    case SystemColor::kWindowText:
      return Rgb(0, 0, 0);
    case SystemColor::kWindow:
      return Rgb(0xFF, 0xFF, 0xFF);
    case SystemColor::kMenu:
      return Rgb(0xF0, 0xF0, 0xF0);
    case SystemColor::kGrayText:
      return Rgb(0x6D, 0x6D, 0x6D);
  }
  return 0;
}

// ---- Picture ----

Picture::Picture(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Picture::~Picture() = default;

// Releases the reference Decode took on the pixbuf; a null pixbuf is skipped.
Picture::Impl::~Impl() {
  if (pixbuf) g_object_unref(pixbuf);
}

// Feeds the whole buffer to a pixbuf loader in one write, closes it, and takes its own reference
// on the result before the loader is released. The loader owns the pixbuf it hands out, so without
// that reference the picture would vanish with the loader. Empty data, a failed load or a
// zero-sized image yield null.
std::unique_ptr<Picture> Picture::Decode(std::span<const uint8_t> data) {
  if (data.empty()) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* error = nullptr;
  bool ok = gdk_pixbuf_loader_write(loader, data.data(), data.size(), &error);
  // The error is cleared so the same GError pointer can be passed, empty again, to the close call.
  if (error) g_clear_error(&error);
  // close must always be called, also after a failed write, or the loader complains.
  ok = gdk_pixbuf_loader_close(loader, &error) && ok;
  if (error) g_clear_error(&error);
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  std::unique_ptr<Picture> result;
  // Only positive sizes are kept, since DrawPicture divides by the picture's width and height.
  if (pixbuf && gdk_pixbuf_get_width(pixbuf) > 0 && gdk_pixbuf_get_height(pixbuf) > 0) {
    auto impl = std::make_unique<Impl>();
    impl->pixbuf = GDK_PIXBUF(g_object_ref(pixbuf));
    result = std::make_unique<Picture>(std::move(impl));
  }
  g_object_unref(loader);
  return result;
}

// Read straight from the pixbuf, which Decode only stores when it is non-null and of positive
// size.
int Picture::Width() const { return gdk_pixbuf_get_width(impl_->pixbuf); }
int Picture::Height() const { return gdk_pixbuf_get_height(impl_->pixbuf); }

// ---- Canvas ----

namespace {

// Scales 0–255 components to Cairo's 0.0–1.0 range, e.g. 0x33 becomes 0.2.
void SetSource(cairo_t* cr, Color color) {
  cairo_set_source_rgb(cr, RedOf(color) / 255.0, GreenOf(color) / 255.0, BlueOf(color) / 255.0);
}

// Builds a fresh layout on each call, which the caller must unref. MeasureText and DrawText both
// go through it, so a measured size matches the drawn text.
PangoLayout* MakeLayout(cairo_t* cr, const FontSpec& font, std::u16string_view text) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  // Rendering must not depend on the screen the process happens to run on.
  pango_cairo_context_set_resolution(pango_layout_get_context(layout), 96.0);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
  cairo_font_options_destroy(options);
  // Tells the layout its context changed so it drops metrics computed before the new resolution
  // and options.
  pango_layout_context_changed(layout);
  PangoFontDescription* desc = MakeFontDescription(font);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  // Pango takes UTF-8 with an explicit byte length.
  std::string utf8 = ToUtf8(text);
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  return layout;
}

}  // namespace

// The caller owns the returned description and must free it. The family is a comma-separated list
// that Pango tries in order.
PangoFontDescription* MakeFontDescription(const FontSpec& font) {
  PangoFontDescription* desc = pango_font_description_new();
  // The layout's Windows face names have no Linux font; the sans face with the CJK face
  // behind it matches their look best.
  std::string family = ToUtf8(font.face);
  if (family.empty() || family == "MS Shell Dlg" || family == "MS Shell Dlg 2" ||
      family == "MS Sans Serif" || family == "Tahoma" || family == "Microsoft Sans Serif") {
    family = "DejaVu Sans,WenQuanYi Micro Hei,Sans";
  }
  pango_font_description_set_family(desc, family.c_str());
  // A zero or negative size falls back to 8 points; PANGO_SCALE turns points into Pango units.
  pango_font_description_set_size(desc, (font.pointSize > 0 ? font.pointSize : 8) * PANGO_SCALE);
  return desc;
}

// Only an offscreen canvas owns its context and surface; a wrapped window context belongs to its
// caller.
Canvas::Impl::~Impl() {
  if (cr && ownsContext) cairo_destroy(cr);
  if (surface && ownsContext) cairo_surface_destroy(surface);
}

Canvas::Canvas(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Canvas::~Canvas() = default;

// Sides must be 1 to 16384. Cairo returns an error surface rather than null on failure, and that
// surface still has to be destroyed.
std::unique_ptr<Canvas> Canvas::CreateOffscreen(int width, int height) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->surface = surface;
  impl->cr = cairo_create(surface);
  impl->ownsContext = true;
  impl->offscreen = true;
  impl->width = width;
  impl->height = height;
  impl->clipBox = Rect{0, 0, width, height};
  // Fills the whole surface with colour 0 so every pixel is defined before any drawing.
  SetSource(impl->cr, 0);
  cairo_paint(impl->cr);
  return std::make_unique<Canvas>(std::move(impl));
}

int Canvas::Width() const { return impl_->width; }
int Canvas::Height() const { return impl_->height; }
Rect Canvas::ClipBox() const { return impl_->clipBox; }

void Canvas::FillRect(const Rect& rect, Color color) {
  if (rect.IsEmpty()) return;
  cairo_t* cr = impl_->cr;
  SetSource(cr, color);
  cairo_rectangle(cr, rect.left, rect.top, rect.Width(), rect.Height());
  cairo_fill(cr);
}

// Each pass draws a one-pixel frame and shrinks rect by one on every side, so rect ends as the
// interior: {0,0,10,10} becomes {2,2,8,8}. If rect empties first, it is left only partly shrunk.
void Canvas::DrawFlatSunkenEdge(Rect& rect) {
  // A flat sunken edge is two borders deep: the shadow outside, the button face inside.
  const Color colors[2] = {GetSystemColor(SystemColor::kButtonShadow),
                           GetSystemColor(SystemColor::kButtonFace)};
  for (Color color : colors) {
    if (rect.IsEmpty()) return;
    FillRect(Rect{rect.left, rect.top, rect.right, rect.top + 1}, color);
    FillRect(Rect{rect.left, rect.bottom - 1, rect.right, rect.bottom}, color);
    FillRect(Rect{rect.left, rect.top, rect.left + 1, rect.bottom}, color);
    FillRect(Rect{rect.right - 1, rect.top, rect.right, rect.bottom}, color);
    rect.left += 1;
    rect.top += 1;
    rect.right -= 1;
    rect.bottom -= 1;
  }
}

// The matrix is reset first, so a new origin replaces the last one instead of adding to it.
// SetOrigin(5,3) on a 100×50 canvas reports the clip box {5,3,105,53}.
void Canvas::SetOrigin(int x, int y) {
  cairo_identity_matrix(impl_->cr);
  cairo_translate(impl_->cr, -x, -y);
  impl_->clipBox = Rect{x, y, x + impl_->width, y + impl_->height};
}

// Stored by value and used by later MeasureText and DrawText calls.
void Canvas::SelectFont(const FontSpec& font) { impl_->font = font; }
const FontSpec& Canvas::SelectedFont() const { return impl_->font; }

TextSize Canvas::MeasureText(std::u16string_view text) const {
  PangoLayout* layout = MakeLayout(impl_->cr, impl_->font, text);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  g_object_unref(layout);
  return TextSize{w, h};
}

// Escapement is in tenths of a degree. With y pointing down, a positive Cairo angle turns
// clockwise, so it is negated: 900 becomes −π/2. The save and restore keep the translation,
// rotation and source from leaking into later drawing.
void Canvas::DrawText(int x, int y, std::u16string_view text, Color color) {
  cairo_t* cr = impl_->cr;
  PangoLayout* layout = MakeLayout(cr, impl_->font, text);
  cairo_save(cr);
  cairo_translate(cr, x, y);
  if (impl_->font.escapement != 0) cairo_rotate(cr, -impl_->font.escapement * M_PI / 1800.0);
  SetSource(cr, color);
  pango_cairo_update_layout(cr, layout);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

// Resetting drops every clip, including a wrapped window's, so the base clip is reapplied and the
// new rectangle then narrows it. A negative width or height clamps to 0, which clips everything.
void Canvas::SetClip(const Rect& rect) {
  cairo_t* cr = impl_->cr;
  cairo_reset_clip(cr);
  if (impl_->baseClip) ApplyBaseClip(*impl_);
  cairo_rectangle(cr, rect.left, rect.top, std::max(0, rect.Width()), std::max(0, rect.Height()));
  cairo_clip(cr);
}

void Canvas::ResetClip() {
  cairo_reset_clip(impl_->cr);
  if (impl_->baseClip) ApplyBaseClip(*impl_);
}

// The SOURCE operator replaces destination pixels instead of blending with them. The source is
// offset so srcRect's top-left corner lands at (x, y). A source canvas with no surface, such as a
// wrapped window, copies nothing.
void Canvas::CopyFrom(const Canvas& src, const Rect& srcRect, int x, int y) {
  if (srcRect.IsEmpty()) return;
  cairo_surface_t* surface = src.impl_->surface;
  if (!surface) return;
  cairo_surface_flush(surface);
  cairo_t* cr = impl_->cr;
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, surface, x - srcRect.left, y - srcRect.top);
  cairo_rectangle(cr, x, y, srcRect.Width(), srcRect.Height());
  cairo_fill(cr);
  cairo_restore(cr);
}

// Stretches the whole picture to fill dest, clipped to dest; a 16×16 picture drawn into a 32×32
// rectangle is scaled by 2.
bool Canvas::DrawPicture(const Picture& picture, const Rect& dest) {
  if (dest.IsEmpty()) return false;
  GdkPixbuf* pixbuf = picture.impl().pixbuf;
  int pw = gdk_pixbuf_get_width(pixbuf), ph = gdk_pixbuf_get_height(pixbuf);
  cairo_t* cr = impl_->cr;
  cairo_save(cr);
  cairo_rectangle(cr, dest.left, dest.top, dest.Width(), dest.Height());
  cairo_clip(cr);
  cairo_translate(cr, dest.left, dest.top);
  cairo_scale(cr, static_cast<double>(dest.Width()) / pw, static_cast<double>(dest.Height()) / ph);
  gdk_cairo_set_source_pixbuf(cr, pixbuf, 0, 0);
  // Scaled pictures keep sharp pixel edges at 1:1 and smooth ones otherwise.
  cairo_pattern_set_filter(cairo_get_source(cr), (pw == dest.Width() && ph == dest.Height())
                                                     ? CAIRO_FILTER_NEAREST
                                                     : CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
  // Cairo's error state sticks to the context, so an error from earlier drawing also makes this
  // false.
  return cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

// Only offscreen surfaces can be read, and out-of-range points give 0. An RGB24 pixel is a
// native-endian 32-bit word with red in bits 16–23, so 0x003399FF becomes Rgb(0x33, 0x99, 0xFF).
// The flush makes pending drawing visible in the data.
Color Canvas::GetPixel(int x, int y) const {
  if (!impl_->offscreen || x < 0 || y < 0 || x >= impl_->width || y >= impl_->height) return 0;
  cairo_surface_flush(impl_->surface);
  const unsigned char* data = cairo_image_surface_get_data(impl_->surface);
  int stride = cairo_image_surface_get_stride(impl_->surface);
  uint32_t px = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
  return Rgb((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
}

// Only an offscreen canvas has a surface to write.
bool Canvas::SavePng(const std::u16string& path) const {
  if (!impl_->offscreen) return false;
  cairo_surface_flush(impl_->surface);
  return cairo_surface_write_to_png(impl_->surface, ToUtf8(path).c_str()) == CAIRO_STATUS_SUCCESS;
}

// Borrows cr, which must outlive the canvas. The clip box is the context's current clip extents
// rounded outward, so (10.5, 0, 20.2, 5) gives {10,0,21,5}. That box becomes the base clip which
// SetClip and ResetClip reapply. With no surface, this canvas can't be copied from, read or saved.
std::unique_ptr<Canvas> WrapWindowContext(cairo_t* cr, int width, int height) {
  auto impl = std::make_unique<Canvas::Impl>();
  impl->cr = cr;
  impl->surface = nullptr;
  impl->ownsContext = false;
  impl->width = width;
  impl->height = height;
  double x1, y1, x2, y2;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  impl->clipBox = Rect{static_cast<int>(std::floor(x1)), static_cast<int>(std::floor(y1)),
                       static_cast<int>(std::ceil(x2)), static_cast<int>(std::ceil(y2))};
  impl->baseClip = true;
  return std::make_unique<Canvas>(std::move(impl));
}

// Intersects the current clip with the clip box, taken in the context's current coordinates.
void ApplyBaseClip(Canvas::Impl& impl) {
  const Rect& r = impl.clipBox;
  cairo_rectangle(impl.cr, r.left, r.top, r.Width(), r.Height());
  cairo_clip(impl.cr);
}

}  // namespace platform
