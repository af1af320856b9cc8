/*
 * Holds display options as plain values whose member initialisers are the built-in defaults, so a
 * value-initialised ArmorViewerDefaults, lighting included, is what the first pane copies.
 */
#pragma once
// The armor viewer's default display options and the lighting of its 3D view.

#include <array>
#include <optional>
#include <utility>

namespace quillhaven::state::armor_viewer {

struct LightingSettings {
  bool enabled = true;
  float flat_intensity = 0.5f;
  std::array<float, 3> flat_color{1.0f, 1.0f, 1.0f};  // red, green, blue
  float key_intensity = 0.6f;
  std::array<float, 3> key_color{1.0f, 0.97f, 0.92f};
  float azimuth_deg = 135.0f;
  float elevation_deg = 45.0f;
  float rim_strength = 0.15f;
  float rim_power = 3.0f;
  float specular_strength = 0.2f;
  float shininess = 24.0f;

  // Compares floats exactly, without tolerance; a NaN in any field makes the settings unequal even
  // to themselves.
  bool operator==(const LightingSettings&) const = default;
};

struct ArmorViewerDefaults {
  bool show_plate_edges = true;
  bool show_waterline = true;
  bool show_zero_mm = false;
  float armor_opacity = 1.0f;
  float waterline_opacity = 0.3f;
  bool hull_opaque = false;
  bool hull_all_visible = false;
  bool armor_all_visible = true;
  bool show_splash_boxes = false;
  bool show_legend = true;
  bool legend_collapsed = false;
  // Empty by default, which compares unequal to a stored (0, 0).
  std::optional<std::pair<float, float>> legend_pos;  // x, y
  LightingSettings lighting;

  // Includes the nested lighting: shininess 25 against 24 alone makes two values differ.
  bool operator==(const ArmorViewerDefaults&) const = default;
};

}  // namespace quillhaven::state::armor_viewer
