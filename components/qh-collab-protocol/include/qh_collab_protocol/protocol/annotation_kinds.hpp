#pragma once
// The fields of the annotation kinds, defined once for the two records that carry them: the shared
// annotation of sessions and boards, and the saved tactics preset's annotation. `Tag` keeps the two apart.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qh_collab_protocol::protocol::annotation_kinds {

// Map coordinates of the view that owns the annotation, y downwards.
using Point = std::array<float, 2>;
using Color = std::array<std::uint8_t, 4>;  // red, green, blue, alpha

// Which range circles a ship shows.
template <class Tag>
struct RangeFlags {
  bool detection = false;
  bool main_battery = false;
  bool secondary_battery = false;
  bool torpedo = false;
  bool radar = false;
  bool hydro = false;
  friend bool operator==(const RangeFlags&, const RangeFlags&) = default;
};

// Only ships from saved presets and peers carry one; ships placed on the canvas have none.
template <class Tag>
struct ShipConfig {
  std::uint64_t param_id = 0;
  std::string ship_name;
  std::string hull_name;
  float vis_coeff = 1.0F;
  float gm_coeff = 1.0F;
  float gs_coeff = 1.0F;
  RangeFlags<Tag> range_filter;
  friend bool operator==(const ShipConfig&, const ShipConfig&) = default;
};

template <class Tag>
struct Ship {
  Point pos{};
  float yaw = 0;  // radians
  std::string species;
  bool friendly = false;
  std::optional<ShipConfig<Tag>> config;
  friend bool operator==(const Ship&, const Ship&) = default;
};
template <class Tag>
struct FreehandStroke {
  std::vector<Point> points;
  Color color{};
  float width = 0;
  friend bool operator==(const FreehandStroke&, const FreehandStroke&) = default;
};
template <class Tag>
struct Line {
  Point start{};
  Point end{};
  Color color{};
  float width = 0;
  friend bool operator==(const Line&, const Line&) = default;
};
template <class Tag>
struct Circle {
  Point center{};
  float radius = 0;
  Color color{};
  float width = 0;
  bool filled = false;
  friend bool operator==(const Circle&, const Circle&) = default;
};
template <class Tag>
struct Rectangle {
  Point center{};
  Point half_size{};
  float rotation = 0;  // radians
  Color color{};
  float width = 0;
  bool filled = false;
  friend bool operator==(const Rectangle&, const Rectangle&) = default;
};
template <class Tag>
struct Triangle {
  Point center{};
  float radius = 0;  // centre to each corner
  float rotation = 0;
  Color color{};
  float width = 0;
  bool filled = false;
  friend bool operator==(const Triangle&, const Triangle&) = default;
};
template <class Tag>
struct Arrow {
  std::vector<Point> points;  // the tip is the last point
  Color color{};
  float width = 0;
  friend bool operator==(const Arrow&, const Arrow&) = default;
};
template <class Tag>
struct Measurement {
  Point start{};
  Point end{};
  Color color{};
  float width = 0;
  friend bool operator==(const Measurement&, const Measurement&) = default;
};

// The kinds in the order that the collaboration protocol and the saved preset share.
template <class Tag>
using Variant = std::variant<Ship<Tag>, FreehandStroke<Tag>, Line<Tag>, Circle<Tag>, Rectangle<Tag>, Triangle<Tag>,
                             Arrow<Tag>, Measurement<Tag>>;

}  // namespace qh_collab_protocol::protocol::annotation_kinds
