// POSIX backend: this file may hold only POSIX code.
// What the GTK backend files share: the objects behind the platform's picture and canvas.
#pragma once

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pango.h>

#include <memory>

#include "platform/ui.h"

namespace platform {

struct Picture::Impl {
  ~Impl();
  GdkPixbuf* pixbuf = nullptr;
};

struct Canvas::Impl {
  ~Impl();
  cairo_surface_t* surface = nullptr;  // off-screen canvases only
  cairo_t* cr = nullptr;
  bool ownsContext = false;
  bool offscreen = false;
  bool baseClip = false;  // a window's paint area limits every clip set on it
  int width = 0, height = 0;
  Rect clipBox;
  FontSpec font;
};

PangoFontDescription* MakeFontDescription(const FontSpec& font);
// A canvas over a window's paint context, valid for the duration of the paint.
std::unique_ptr<Canvas> WrapWindowContext(cairo_t* cr, int width, int height);
void ApplyBaseClip(Canvas::Impl& impl);

}  // namespace platform
