#pragma once
// The shared annotation of a map board's annotation layer, as the board keeps it in memory, and its copy to
// and from the saved preset's annotation. The collaborative annotations code adopts this record when it
// lands; until then the tactics preset is its only user.

#include "quillhaven_viewmodel/tactics/preset.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quillhaven_viewmodel::tactics {

// Canvas units of the unzoomed 768 x 768 map, y downwards.
using MapPoint = std::array<float, 2>;
using AnnotationColor = std::array<std::uint8_t, 4>;  // red, green, blue, alpha

// Which range circles a ship shows.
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
struct ShipAnnotationConfig {
  std::uint64_t param_id = 0;
  std::string ship_name;
  std::string hull_name;
  float vis_coeff = 1.0F;
  float gm_coeff = 1.0F;
  float gs_coeff = 1.0F;
  RangeFlags range_filter;
  friend bool operator==(const ShipAnnotationConfig&, const ShipAnnotationConfig&) = default;
};

namespace annotation {
struct Ship {
  MapPoint pos{};
  float yaw = 0;  // radians
  std::string species;
  bool friendly = false;
  std::optional<ShipAnnotationConfig> config;
  friend bool operator==(const Ship&, const Ship&) = default;
};
struct FreehandStroke {
  std::vector<MapPoint> points;
  AnnotationColor color{};
  float width = 0;
  friend bool operator==(const FreehandStroke&, const FreehandStroke&) = default;
};
struct Line {
  MapPoint start{};
  MapPoint end{};
  AnnotationColor color{};
  float width = 0;
  friend bool operator==(const Line&, const Line&) = default;
};
struct Circle {
  MapPoint center{};
  float radius = 0;
  AnnotationColor color{};
  float width = 0;
  bool filled = false;
  friend bool operator==(const Circle&, const Circle&) = default;
};
struct Rectangle {
  MapPoint center{};
  MapPoint half_size{};
  float rotation = 0;  // radians
  AnnotationColor color{};
  float width = 0;
  bool filled = false;
  friend bool operator==(const Rectangle&, const Rectangle&) = default;
};
struct Triangle {
  MapPoint center{};
  float radius = 0;  // centre to each corner
  float rotation = 0;
  AnnotationColor color{};
  float width = 0;
  bool filled = false;
  friend bool operator==(const Triangle&, const Triangle&) = default;
};
struct Arrow {
  std::vector<MapPoint> points;  // the tip is the last point
  AnnotationColor color{};
  float width = 0;
  friend bool operator==(const Arrow&, const Arrow&) = default;
};
struct Measurement {
  MapPoint start{};
  MapPoint end{};
  AnnotationColor color{};
  float width = 0;
  friend bool operator==(const Measurement&, const Measurement&) = default;
};
}  // namespace annotation

// The variants in the order that the collaboration protocol and the saved preset share.
using Annotation =
    std::variant<annotation::Ship, annotation::FreehandStroke, annotation::Line, annotation::Circle,
                 annotation::Rectangle, annotation::Triangle, annotation::Arrow, annotation::Measurement>;

// The same variant with every field copied unchanged (numbers bit for bit); never fails.
[[nodiscard]] PresetAnnotation convert_annotation_kind(const Annotation& annotation);
[[nodiscard]] Annotation convert_annotation_kind(const PresetAnnotation& annotation);

}  // namespace quillhaven_viewmodel::tactics
