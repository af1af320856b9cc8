#pragma once
// The replay renderer's display options and its video export options, as kept in the database.

#include "krev_minimap_renderer/encoder/video_codec.hpp"

#include <optional>

namespace quillhaven::state::render_options {

// Member initialisers give the default record; a stored record that leaves a field out may read differently.
struct SavedRenderOptions {
  bool show_hp_bars = true;
  bool show_tracers = true;
  bool show_torpedoes = true;
  bool show_planes = true;
  bool show_smoke = true;
  bool show_score = true;
  bool show_timer = true;
  bool show_kill_feed = true;
  bool show_player_names = false;
  bool show_ship_names = true;
  bool show_capture_points = true;
  bool show_buildings = true;
  bool show_camera_direction = true;
  bool show_consumables = true;
  bool show_dead_ships = true;
  bool show_dead_ship_names = false;
  bool show_armament = true;
  bool show_trails = false;
  bool show_dead_trails = false;
  bool show_speed_trails = false;
  bool show_battle_result = true;
  bool show_buffs = true;
  bool show_ship_config = false;
  bool show_self_detection_range = false;
  bool show_self_main_battery_range = false;
  bool show_self_secondary_range = false;
  bool show_self_torpedo_range = false;
  bool show_self_radar_range = false;
  bool show_self_hydro_range = false;
  bool show_chat = false;
  bool show_advantage = true;
  bool show_score_timer = true;
  bool show_stats_panel = true;
  bool show_team_rosters = false;
  bool prefer_cpu_encoder = false;
  std::optional<krev_minimap_renderer::encoder::VideoCodec> video_codec;  // none: chosen automatically
  bool include_pre_battle = false;
  std::optional<double> speed_multiplier;  // none: the battle is fitted into a fixed length; not validated

  bool operator==(const SavedRenderOptions&) const = default;
};

}  // namespace quillhaven::state::render_options
