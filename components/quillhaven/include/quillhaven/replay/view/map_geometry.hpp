#pragma once
// The renderer map's canvas: a 768-point square map under a 32-point score bar, with optional roster or
// stats columns beside it, scaled to fit the window. Every drawing and hit test of the map view maps
// through one `MapTransform`.

#include <cstdint>

namespace quillhaven::replay::view {

inline constexpr float kMapSize = 768.0F;
inline constexpr float kHeaderHeight = 32.0F;
inline constexpr float kCanvasHeight = 800.0F;
inline constexpr float kSideColumnWidth = 280.0F;
inline constexpr float kMinimumScale = 0.1F;
inline constexpr float kShipHitRadius = 30.0F;  // screen points
inline constexpr std::uint8_t kBackground[4] = {20, 25, 35, 255};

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

struct MapTransform {
  Point origin;  // screen position of the canvas' top-left corner
  Point pan;
  float scale = 1.0F;
  float zoom = 1.0F;
  float header_height = kHeaderHeight;
  float canvas_height = kCanvasHeight;
  float canvas_width = kMapSize;
  float columns_width = kMapSize;  // map plus both roster columns
  float left_inset = 0.0F;

  Point map_to_screen(Point map) const {
    return {origin.x + scale * (zoom * map.x - pan.x + left_inset),
            origin.y + scale * (zoom * map.y - pan.y + header_height)};
  }
  Point screen_to_map(Point screen) const {
    return {((screen.x - origin.x) / scale - left_inset + pan.x) / zoom,
            ((screen.y - origin.y) / scale - header_height + pan.y) / zoom};
  }
};

// The canvas fitted into a region of the window.
struct CanvasPlacement {
  MapCanvasLayout layout;
  float canvas_width = kMapSize;  // canvas points
  float scale = 1.0F;
  ScreenRect canvas;  // screen rectangle
};

// Rosters take a column on each side and win over the stats panel, which takes one on the right.
CanvasPlacement place_canvas(ScreenRect region, bool show_team_rosters, bool show_stats_panel);

// The transform of a placed canvas at the given zoom and pan.
MapTransform map_transform(const CanvasPlacement& placement, Point pan, float zoom);

}  // namespace quillhaven::replay::view
