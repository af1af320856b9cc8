#pragma once
// A saved tactics board: its map, capture points and annotations, and the exact JSON text of its file.
// Every key, default and order here is part of the stored format.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillhaven_viewmodel::tactics {

using PresetPoint = std::array<float, 2>;
using PresetColor = std::array<std::uint8_t, 4>;  // red, green, blue, alpha

struct PresetCapPoint {
  std::uint64_t index = 0;
  float world_x = 0;
  float world_z = 0;
  float radius = 0;
  std::int64_t team_id = 0;
  bool frozen = false;
  friend bool operator==(const PresetCapPoint&, const PresetCapPoint&) = default;
};

struct PresetRangeFilter {
  bool detection = false;
  bool main_battery = false;
  bool secondary_battery = false;
  bool torpedo = false;
  bool radar = false;
  bool hydro = false;
  friend bool operator==(const PresetRangeFilter&, const PresetRangeFilter&) = default;
};

struct PresetShipConfig {
  std::uint64_t param_id = 0;
  std::string ship_name;
  std::string hull_name;
  float vis_coeff = 1.0F;
  float gm_coeff = 1.0F;
  float gs_coeff = 1.0F;
  PresetRangeFilter range_filter;
  friend bool operator==(const PresetShipConfig&, const PresetShipConfig&) = default;
};

namespace preset_annotation {
struct Ship {
  PresetPoint pos{};
  float yaw = 0;
  std::string species;
  bool friendly = false;
  std::optional<PresetShipConfig> config;
  friend bool operator==(const Ship&, const Ship&) = default;
};
struct FreehandStroke {
  std::vector<PresetPoint> points;
  PresetColor color{};
  float width = 0;
  friend bool operator==(const FreehandStroke&, const FreehandStroke&) = default;
};
struct Line {
  PresetPoint start{};
  PresetPoint end{};
  PresetColor color{};
  float width = 0;
  friend bool operator==(const Line&, const Line&) = default;
};
struct Circle {
  PresetPoint center{};
  float radius = 0;
  PresetColor color{};
  float width = 0;
  bool filled = false;
  friend bool operator==(const Circle&, const Circle&) = default;
};
struct Rectangle {
  PresetPoint center{};
  PresetPoint half_size{};
  float rotation = 0;
  PresetColor color{};
  float width = 0;
  bool filled = false;
  friend bool operator==(const Rectangle&, const Rectangle&) = default;
};
struct Triangle {
  PresetPoint center{};
  float radius = 0;
  float rotation = 0;
  PresetColor color{};
  float width = 0;
  bool filled = false;
  friend bool operator==(const Triangle&, const Triangle&) = default;
};
struct Arrow {
  std::vector<PresetPoint> points;
  PresetColor color{};
  float width = 0;
  friend bool operator==(const Arrow&, const Arrow&) = default;
};
struct Measurement {
  PresetPoint start{};
  PresetPoint end{};
  PresetColor color{};
  float width = 0;
  friend bool operator==(const Measurement&, const Measurement&) = default;
};
}  // namespace preset_annotation

// The variants in their stored order.
using PresetAnnotation =
    std::variant<preset_annotation::Ship, preset_annotation::FreehandStroke, preset_annotation::Line,
                 preset_annotation::Circle, preset_annotation::Rectangle, preset_annotation::Triangle,
                 preset_annotation::Arrow, preset_annotation::Measurement>;

struct PresetParseError {
  std::string message;  // ends with the line and column at which reading stopped
  const std::string& to_string() const { return message; }
};

struct TacticsPreset {
  std::string name;
  std::string map_name;
  std::uint32_t map_id = 0;
  std::vector<PresetCapPoint> cap_points;
  std::vector<PresetAnnotation> annotations;
  friend bool operator==(const TacticsPreset&, const TacticsPreset&) = default;

  // Pretty-printed with two blanks per level. Refuses a preset holding a non-finite number, which
  // could not be read back.
  [[nodiscard]] std::expected<std::string, PresetParseError> to_json() const;
  // The whole text of one file; fails as a whole on the first error.
  [[nodiscard]] static std::expected<TacticsPreset, PresetParseError> from_json(std::string_view text);
};

}  // namespace quillhaven_viewmodel::tactics
