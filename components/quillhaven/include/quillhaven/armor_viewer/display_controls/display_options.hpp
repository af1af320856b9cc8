#pragma once
// A pane's display options: the column of checkboxes and sliders of its Display pop-up and window (plate
// edges, waterline, 0 mm plates, ship centre, hull, armor opacity, camera rings, camera perspective and
// hull lighting), and the lighting presets. Every control edits the pane's fields directly.

#include "quillhaven/armor_viewer/tab/pane_actions.hpp"
#include "quillhaven/state/armor_viewer/defaults.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillhaven::armor_viewer::display_controls {

using armor_common::armor_viewer_state::LoadedArmorShip;
using armor_common::armor_viewer_state::PerspectiveProjection;

enum class LightingPreset : std::uint8_t { InGame, Flat, Studio };

// The preset's values in every field but `enabled`, which stays as it is.
void apply_lighting_preset(state::armor_viewer::LightingSettings& lighting, LightingPreset preset);

// The display options column; `legend_state` present shows the legend checkbox, whose click goes to
// `legend_output` only. True when an option other than lighting changed, so the pane rebuilds its
// scene; lighting changes mark the viewport for redraw themselves, a change of the light's direction
// (and a click on "Enable lighting") also sets `light_changed_at` to `now`.
bool armor_display_toggles_ui(tab::ArmorPane& pane, const LoadedArmorShip& ship, std::optional<bool>& legend_output,
                              std::optional<bool> legend_state, std::chrono::steady_clock::time_point now);

// The rows of the column, each on one line.
void waterline_opacity_row(float& opacity, bool& changed);
void opaque_hull_row(bool& hull_opaque, bool& changed);
void armor_opacity_row(float& opacity, bool& changed);
void perspective_fov_row(float& fov_deg, bool& changed);
void perspective_projection_row(PerspectiveProjection& projection, bool& changed);

// The camera rings group, greyed and inert unless `enabled`: the ship's camera profiles (a stored name
// the ship lacks falls back to its first profile), the zoom position and height with their resets, and
// the zoom path of a profile that has one.
void camera_rings_controls(bool enabled, const LoadedArmorShip& ship, tab::ArmorPane& pane, bool& changed);
void camera_profile_selector(const LoadedArmorShip& ship, std::string& profile, bool& changed);
void camera_fov_row(float& camera_fov, bool& changed);
void camera_height_row(float& camera_height, bool& changed);
void zoom_path_options_row(bool& regular_fov, bool& max_fov, bool& changed);

// The lighting group, greyed and inert unless `enabled`: presets, the seven sliders and the two colours.
// `direction_changed` follows azimuth, elevation and presets only.
void lighting_controls(bool enabled, state::armor_viewer::LightingSettings& lighting, bool& lighting_changed,
                       bool& direction_changed);
void lighting_presets_row(state::armor_viewer::LightingSettings& lighting, bool& lighting_changed,
                          bool& direction_changed);
void lighting_colors_row(state::armor_viewer::LightingSettings& lighting, bool& lighting_changed);

// The display toggles as the pane's display controls take them, on the steady clock.
[[nodiscard]] decltype(tab::DisplayControlPorts::display_toggles) display_toggles_port();

}  // namespace quillhaven::armor_viewer::display_controls
