/*
 * Settles two things for a video export: which kind of encoder is used and what the minimap
 * renderer is told to draw. The encoder probe runs behind one process-wide cache, while
 * uses_software_encoder takes a status as an argument and does no probing of its own. Render
 * options are built afresh from the saved ones on each call, but they all share one range filter.
 */
#include "quillhaven/video_export/settings_helpers.hpp"

#include "quillhaven/replay_listing/batch_inputs.hpp"

namespace quillhaven::video_export {

std::shared_ptr<const EncoderStatus> EncoderStatusCache::get() {
  {
    // The lock is released before probing, so a slow probe does not hold up other callers; the
    // price is that two first callers may both probe. If the probe throws, nothing is stored and
    // the next call tries again.
    const std::lock_guard lock(lock_);
    if (status_) return status_;
  }
  auto probed = std::make_shared<const EncoderStatus>(probe_());
  const std::lock_guard lock(lock_);
  // Of two first callers, the one that stored first wins, so everyone shares one answer.
  if (!status_) status_ = std::move(probed);
  return status_;
}

std::shared_ptr<const EncoderStatus> encoder_status() {
  static EncoderStatusCache cache([] { return krev_minimap_renderer::encoder::probe_encoder_availability(); });
  return cache.get();
}

bool uses_software_encoder(bool prefer_cpu, std::optional<VideoCodec> codec, const EncoderStatus& status) {
  replay_listing::EncoderProbe probe;
  // A codec counts as usable when its availability holds a value; the value itself is dropped.
  for (const auto& [gpu_codec, availability] : status.gpu) probe[gpu_codec] = availability.has_value();
  return replay_listing::use_cpu_encoder(prefer_cpu, probe, codec);
}

std::shared_ptr<const krev_minimap_renderer::RangeFilter> default_ship_ranges() {
  static const auto all = std::make_shared<const krev_minimap_renderer::RangeFilter>(
      [](krev_minimap_renderer::EntityId) -> std::optional<krev_minimap_renderer::RangeVisibility> {
        // The entity is ignored, so every one gets all six flags.
        return krev_minimap_renderer::RangeVisibility{true, true, true, true, true, true};
      });
  return all;
}

krev_minimap_renderer::MinimapOptions export_render_options(const replay::SavedRenderOptions& saved) {
  krev_minimap_renderer::MinimapOptions o;
  // The filter does not come from the saved options. Fields not assigned below keep the defaults
  // of MinimapOptions.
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
  // The renderer draws buildings and their icons under one flag.
  o.show_buildings = saved.show_buildings;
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

}  // namespace quillhaven::video_export
