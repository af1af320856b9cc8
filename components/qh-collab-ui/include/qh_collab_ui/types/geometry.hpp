#pragma once
// The geometry every map view shares: screen points and rectangles, and the one mapping between map and
// screen of a map view's frame (the replay renderer's canvas and the tactics board alike).

#include <cstdint>

namespace qh_collab_ui {

inline constexpr float kMapSize = 768.0F;
inline constexpr float kHeaderHeight = 32.0F;
inline constexpr float kCanvasHeight = 800.0F;
inline constexpr float kSideColumnWidth = 280.0F;
inline constexpr float kMinimumScale = 0.1F;

struct Point {
  float x = 0.0F;
  float y = 0.0F;
  friend bool operator==(const Point&, const Point&) = default;
};

struct ScreenRect {
  Point min;
  Point max;
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  bool contains(Point p) const { return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y; }
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// What the zoom handler needs of the canvas.
struct MapCanvasLayout {
  std::uint32_t has_side_columns = 0;  // 1 when either column option is on
  float map_size = kMapSize;
  float header_height = kHeaderHeight;
  float left_inset = 0.0F;  // 280 with team rosters
};

// Map points are canvas units of the unzoomed 768 x 768 map square, y downwards. `header_height` is the
// canvas above the map square (32 on the renderer's canvas, 0 on a board), `left_inset` the canvas left of
// it, `columns_width` the map plus both roster columns.
struct MapTransform {
  Point origin;        // screen position of the canvas' top-left corner
  Point pan;           // zoomed canvas units
  float scale = 1.0F;  // screen pixels per canvas unit
  float zoom = 1.0F;   // 1 to 10
  float header_height = kHeaderHeight;
  float canvas_height = kCanvasHeight;
  float canvas_width = kMapSize;
  float columns_width = kMapSize;
  float left_inset = 0.0F;

  Point map_to_screen(Point map) const {
    return {origin.x + scale * (zoom * map.x - pan.x + left_inset),
            origin.y + scale * (zoom * map.y - pan.y + header_height)};
  }
  Point screen_to_map(Point screen) const {
    return {((screen.x - origin.x) / scale - left_inset + pan.x) / zoom,
            ((screen.y - origin.y) / scale - header_height + pan.y) / zoom};
  }
  Point to_screen(Point map) const { return map_to_screen(map); }
  Point to_map(Point screen) const { return screen_to_map(screen); }
  // Screen pixels of one map unit.
  float zoomed_scale() const { return zoom * scale; }
  // Panel and overlay commands place canvas points ignoring pan and zoom.
  Point canvas_to_screen(Point canvas) const { return {origin.x + scale * canvas.x, origin.y + scale * canvas.y}; }
};

// The canvas fitted into a region of the window.
struct CanvasPlacement {
  MapCanvasLayout layout;
  float canvas_width = kMapSize;  // canvas points
  float scale = 1.0F;
  ScreenRect canvas;  // screen rectangle
};

}  // namespace qh_collab_ui
