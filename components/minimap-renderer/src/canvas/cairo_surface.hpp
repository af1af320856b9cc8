/*
 * Ties cairo's C handles to a scope: one class draws into a pixmap, the other offers a pixmap as a
 * paint source. Neither copies or owns the pixels, so the Pixmap must outlive the wrapper and its
 * buffer must stay where it is.
 */
#pragma once
// A cairo context drawing straight into a pixmap's bytes.

#include <cairo.h>

#include "krev_minimap_renderer/canvas/pixmap.hpp"

namespace krev_minimap_renderer {

class CairoTarget {
 public:
  explicit CairoTarget(Pixmap& pixmap)
      : surface_(cairo_image_surface_create_for_data(pixmap.data(), CAIRO_FORMAT_ARGB32,
                                                     static_cast<int>(pixmap.width()),
                                                     static_cast<int>(pixmap.height()),
                                                     static_cast<int>(pixmap.stride()))),
        cr_(cairo_create(surface_)) {}
  // The context goes first, since it uses the surface; the flush then finishes any pending drawing
  // into the pixmap's bytes.
  ~CairoTarget() {
    cairo_destroy(cr_);
    cairo_surface_flush(surface_);
    cairo_surface_destroy(surface_);
  }
  CairoTarget(const CairoTarget&) = delete;
  CairoTarget& operator=(const CairoTarget&) = delete;

  cairo_t* get() const { return cr_; }
  // Errors stick to a cairo context, so one check after several calls covers them all, including a
  // surface that could not be created.
  bool ok() const { return cairo_status(cr_) == CAIRO_STATUS_SUCCESS; }

 private:
  // Must stay declared before cr_: members are initialised in declaration order, and cairo_create
  // needs the surface.
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// A read-only cairo surface over a pixmap's bytes, for use as a paint source.
class CairoSource {
 public:
  explicit CairoSource(Pixmap& pixmap)
      : surface_(cairo_image_surface_create_for_data(pixmap.data(), CAIRO_FORMAT_ARGB32,
                                                     static_cast<int>(pixmap.width()),
                                                     static_cast<int>(pixmap.height()),
                                                     static_cast<int>(pixmap.stride()))) {}
  ~CairoSource() { cairo_surface_destroy(surface_); }
  CairoSource(const CairoSource&) = delete;
  CairoSource& operator=(const CairoSource&) = delete;
  cairo_surface_t* get() const { return surface_; }

 private:
  cairo_surface_t* surface_;
};

}  // namespace krev_minimap_renderer
