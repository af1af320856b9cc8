#pragma once
// The saved display options as the minimap renderer takes them, for renderer windows and exports alike.

#include "krev_minimap_renderer/renderer/minimap_renderer.hpp"
#include "quillhaven/state/render_options/render_options.hpp"

#include <memory>
#include <optional>

namespace quillhaven::state::render_options {

// Every ship with all six range circles.
inline std::shared_ptr<const krev_minimap_renderer::RangeFilter> default_ship_ranges() {
  static const auto all = std::make_shared<const krev_minimap_renderer::RangeFilter>(
      [](krev_minimap_renderer::EntityId) -> std::optional<krev_minimap_renderer::RangeVisibility> {
        return krev_minimap_renderer::RangeVisibility{true, true, true, true, true, true};
      });
  return all;
}

// Each flag from the saved field of its name; show_buildings feeds both the buildings and the weather zones.
// The dead ships toggle, the self ranges and the export settings are not renderer options.
inline krev_minimap_renderer::MinimapOptions export_render_options(const SavedRenderOptions& saved) {
  krev_minimap_renderer::MinimapOptions o;
  o.range_filter = default_ship_ranges();
  o.show_hp_bars = saved.show_hp_bars;
  o.show_tracers = saved.show_tracers;
  o.show_torpedoes = saved.show_torpedoes;
  o.show_planes = saved.show_planes;
  o.show_smoke = saved.show_smoke;
  o.show_score = saved.show_score;
  o.show_timer = saved.show_timer;
  o.show_kill_feed = saved.show_kill_feed;
  o.show_player_names = saved.show_player_names;
  o.show_ship_names = saved.show_ship_names;
  o.show_capture_points = saved.show_capture_points;
  o.show_buildings = saved.show_buildings;
  o.show_weather_zones = saved.show_buildings;
  o.show_camera_direction = saved.show_camera_direction;
  o.show_consumables = saved.show_consumables;
  o.show_armament = saved.show_armament;
  o.show_trails = saved.show_trails;
  o.show_dead_trails = saved.show_dead_trails;
  o.show_speed_trails = saved.show_speed_trails;
  o.show_ship_config = saved.show_ship_config;
  o.show_dead_ship_names = saved.show_dead_ship_names;
  o.show_battle_result = saved.show_battle_result;
  o.show_buffs = saved.show_buffs;
  o.show_chat = saved.show_chat;
  o.show_advantage = saved.show_advantage;
  o.show_score_timer = saved.show_score_timer;
  o.show_stats_panel = saved.show_stats_panel;
  o.show_team_rosters = saved.show_team_rosters;
  return o;
}

}  // namespace quillhaven::state::render_options
