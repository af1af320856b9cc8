#pragma once
// A saved tactics board: its map, capture points and annotations, and the exact JSON text of its file.
// Every key, default and order here is part of the stored format.

#include "qh_collab_protocol/protocol/annotation_kinds.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillhaven_viewmodel::tactics {

namespace annotation_kinds = qh_collab_protocol::protocol::annotation_kinds;

struct PresetCapPoint {
  std::uint64_t index = 0;
  float world_x = 0;
  float world_z = 0;
  float radius = 0;
  std::int64_t team_id = 0;
  bool frozen = false;
  friend bool operator==(const PresetCapPoint&, const PresetCapPoint&) = default;
};

struct PresetTag;
using PresetPoint = annotation_kinds::Point;
using PresetColor = annotation_kinds::Color;
using PresetRangeFilter = annotation_kinds::RangeFlags<PresetTag>;
using PresetShipConfig = annotation_kinds::ShipConfig<PresetTag>;

namespace preset_annotation {
using Ship = annotation_kinds::Ship<PresetTag>;
using FreehandStroke = annotation_kinds::FreehandStroke<PresetTag>;
using Line = annotation_kinds::Line<PresetTag>;
using Circle = annotation_kinds::Circle<PresetTag>;
using Rectangle = annotation_kinds::Rectangle<PresetTag>;
using Triangle = annotation_kinds::Triangle<PresetTag>;
using Arrow = annotation_kinds::Arrow<PresetTag>;
using Measurement = annotation_kinds::Measurement<PresetTag>;
}  // namespace preset_annotation

// The variants in their stored order.
using PresetAnnotation = annotation_kinds::Variant<PresetTag>;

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
