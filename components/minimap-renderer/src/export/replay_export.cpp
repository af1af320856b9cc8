#include "krev_minimap_renderer/export/replay_export.hpp"

#include "dovuzeruro/game_params/icons.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/rpc/constants.hpp"
#include "krev_battle_world/battle_world.hpp"
#include "krev_battle_world/flight_times.hpp"
#include "krev_battle_world/merged/merged_battle.hpp"
#include "krev_battle_world/view.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/saturating_cast.hpp"
#include "krev_minimap_renderer/assets/icons.hpp"
#include "krev_minimap_renderer/assets/image.hpp"
#include "krev_minimap_renderer/assets/map.hpp"
#include "krev_minimap_renderer/frame_track/merged_source.hpp"
#include "krev_minimap_renderer/renderer/host_tables.hpp"
#include "krev_replay_insights/player_build/seed.hpp"
#include "krev_replays/packet.hpp"
#include "krev_replays/parse_error.hpp"
#include "krev_replays/replay_file.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace krev_minimap_renderer::video_export {
namespace {

namespace player_build = krev_replay_insights::player_build;

const std::shared_ptr<spdlog::logger>& log() {
  static const auto logger = krev_core::logging::get("krev_minimap_renderer::video");
  return logger;
}

// Icons of the kill feed, event feed and rosters are drawn 16 pixels wide; powerups sit in 16-pixel slots.
constexpr std::uint32_t kDeathCauseIconSide = 16;
constexpr std::uint32_t kPowerupIconSide = 16;
// How far past the start the first frame reads the battle, as the playback's first frame does.
constexpr float kFirstFrameLookAhead = 2.0F / 3.0F;
// How far past the start it reads at most while no ship has a place on the minimap yet: a battle whose start
// comes before its first minimap update would otherwise open on an empty map.
constexpr float kFirstFrameLongestLookAhead = 3.0F;

// Appends a sample at a later clock, or replaces the last one when an update came at the same clock.
// Samples that would break the ascending order (or have no usable clock or position) are left out.
template <class Sample>
void record(std::vector<Sample>& samples, const Sample& sample, std::initializer_list<float> coordinates) {
  if (!std::isfinite(sample.clock)) return;
  if (!std::ranges::all_of(coordinates, [](float v) { return std::isfinite(v); })) return;
  if (samples.empty() || sample.clock > samples.back().clock) {
    samples.push_back(sample);
  } else if (sample.clock == samples.back().clock) {
    samples.back() = sample;
  }
}

bool any_ship_placed(const krev_battle_world::WorldView& view) {
  for (auto [entity, id, placement] : view.minimap_placement_query()) {
    if (placement.seen) return true;
  }
  return false;
}

void record_positions(PositionHistory& history, const krev_battle_world::WorldView& view) {
  for (auto [entity, id, transform] : view.transform_query()) {
    const auto& p = transform.position;
    record(history.world[id.id], PositionHistory::WorldSample{transform.clock, p.x, p.y, p.z}, {p.x, p.y, p.z});
  }
  for (auto [entity, id, placement] : view.minimap_placement_query()) {
    if (!placement.seen) continue;
    record(history.packed[id.id], PositionHistory::PackedSample{placement.clock, placement.x, placement.y},
           {placement.x, placement.y});
  }
}

}  // namespace

BattleScan scan_battle(krev_battle_world::BattleWorld& world, const krev_replays::ReplayFile& replay,
                       std::span<const dovuzeruro::rpc::EntitySpec> entity_specs) {
  BattleScan scan;
  krev_battle_world::FlightTimeAccumulator flights;
  krev_replays::PacketParser parser(entity_specs, world.version());
  std::span<const std::uint8_t> cursor(replay.packet_data);
  while (true) {
    auto packet = parser.parse_packet(cursor);
    if (!packet) {
      scan.stream_error = packet.error().to_string();
      break;
    }
    if (!*packet) break;
    world.process_packet(std::move(**packet));
    ++scan.packets;
    const auto view = world.view();
    record_positions(*scan.positions, view);
    remember_ships(scan.ship_records, view);
    krev_battle_world::accumulate_flight_times(flights, view);
  }
  const auto view = world.view();
  scan.damage_history = damage_history_of(view);
  scan.battle_start_clock = view.battle_start_clock();
  scan.battle_end_clock = view.battle_end_clock();
  scan.last_clock = view.clock();
  scan.flight_times =
      std::make_shared<krev_battle_world::FlightTimes>(krev_battle_world::summarize_flight_times(std::move(flights)));
  return scan;
}

std::optional<RgbaImage> load_self_silhouette(const BuildVfs& vfs,
                                              const dovuzeruro::game_params::GameMetadataProvider& params,
                                              const krev_replays::ReplayMeta& meta) {
  namespace gp = dovuzeruro::game_params;
  const auto self = std::ranges::find(meta.vehicles, 0U, &krev_replays::VehicleInfoMeta::relation);
  if (self == meta.vehicles.end()) return std::nullopt;
  const auto ship = params.game_param_by_id(gp::GameParamId{self->shipId});
  if (!ship || !*ship) return std::nullopt;
  // The request refuses an index that is not one file name.
  const auto bytes = gp::load_icon_image(gp::IconRequest{gp::IconRequest::Silhouette{(*ship)->index}}, vfs);
  if (!bytes) return std::nullopt;
  auto image = assets::decode_image(*bytes);
  if (!image) return std::nullopt;
  for (std::size_t i = 0; i + 3 < image->data.size(); i += 4) {
    image->data[i] = image->data[i + 1] = image->data[i + 2] = 255;
  }
  return image;
}

CanvasIcons load_canvas_icons(const BuildVfs& vfs) {
  CanvasIcons icons;
  icons.ship_icons = assets::load_minimap_ship_icons(vfs);
  icons.plane_icons = assets::load_minimap_plane_icons(vfs);
  icons.building_icons = assets::load_minimap_building_icons(vfs);
  icons.consumable_icons = assets::load_minimap_consumable_icons(vfs);
  icons.ribbon_icons = assets::load_minimap_ribbon_icons(vfs, assets::RibbonDirKind::Ribbons);
  icons.subribbon_icons = assets::load_minimap_ribbon_icons(vfs, assets::RibbonDirKind::SubRibbons);
  icons.death_cause_icons = assets::load_minimap_death_cause_icons(vfs, kDeathCauseIconSide);
  icons.powerup_icons = assets::load_minimap_powerup_icons(vfs, kPowerupIconSide);
  return icons;
}

GameFileReader game_file_reader(BuildVfs vfs) {
  return [vfs = std::move(vfs)](std::string_view path) { return assets::read_game_file(vfs, path); };
}

PanelLayout layout_for(const MinimapOptions& options) {
  if (options.show_team_rosters) return PanelLayout::BothPanels;
  if (options.show_stats_panel) return PanelLayout::RightPanel;
  return PanelLayout::MapOnly;
}

void BattleFrameSource::set_view(const krev_battle_world::WorldView& view) {
  view_ = std::make_shared<const krev_battle_world::WorldView>(view);
  renderer_.refresh_vehicle_info(*view_);
  renderer_.refresh_plane_icons(*view_);
  renderer_.refresh_vehicle_params(*view_);
}

float BattleFrameSource::clock() const { return view_ ? view_->clock() : 0.0F; }

std::optional<float> BattleFrameSource::battle_end_clock() const {
  std::optional<float> end = view_ ? view_->battle_end_clock() : std::nullopt;
  if (stop_clock_) end = std::min(end.value_or(clock()), *stop_clock_);
  return end;
}

void BattleFrameSource::build_frame(float clock) {
  commands.clear();
  if (!view_) return;
  renderer_.clock_override = clock;
  renderer_.refresh_vehicle_info(*view_);
  renderer_.refresh_plane_icons(*view_);
  commands = renderer_.draw_commands(*view_);
}

void BattleFrameSource::build_final_frame() {
  commands.clear();
  if (view_) commands = renderer_.draw_commands(*view_);
}

std::expected<BattleAssets, std::string> load_battle_assets(const BuildVfs& vfs, std::string_view map_name,
                                                            std::span<const GameFileReader> other_builds,
                                                            std::span<const std::string_view> system_font_paths) {
  // The map picture (decoded and scaled down) takes as long as the fonts and icons together: it loads beside
  // them, on a thread of its own, while the encoder has nothing to do yet.
  auto map_image = std::async(std::launch::async | std::launch::deferred,
                              [vfs, map = std::string(map_name)] { return assets::load_minimap_image(map, vfs); });
  auto fonts = load_minimap_fonts(game_file_reader(vfs), other_builds, system_font_paths);
  if (!fonts) return std::unexpected(std::move(fonts).error());
  BattleAssets assets;
  assets.icons = load_canvas_icons(vfs);
  assets.fonts = std::move(*fonts);
  assets.space_size = assets::load_map_metadata(map_name, vfs);
  assets.map_image = map_image.get();
  return assets;
}

void make_battle_canvas(BattleAssets& assets, const MinimapOptions& options) {
  assets.canvas.emplace(assets.map_image, assets.fonts, layout_for(options), std::move(assets.icons));
  assets.icons = {};
}

namespace {

// The canvas made ahead when it has `layout`, else one made here (with the icons the other one took).
FrameCanvas battle_canvas(BattleAssets& assets, PanelLayout layout) {
  if (assets.canvas && assets.canvas->layout() == layout) return std::move(*assets.canvas);
  if (assets.canvas) assets.icons = assets.canvas->icons();
  return FrameCanvas(assets.map_image, assets.fonts, layout, std::move(assets.icons));
}

// What the video job's output and encoder follow from the export's settings.
video::VideoJobSettings output_settings(const ExportSettings& settings) {
  video::VideoJobSettings job;
  job.output_path = settings.output_path;
  job.frame_selection = settings.frame_selection;
  job.dump_frames = settings.dump_frames;
  job.encoder_settings = settings.encoder_settings;
  job.encoder_preference = settings.encoder_preference;
  job.codec = settings.codec;
  job.width = frame_width_for(layout_for(settings.options));
  job.height = FrameCanvas::kFrameHeight;
  return job;
}

}  // namespace

std::shared_ptr<video::EncoderStart> start_encoder_ahead(const ExportSettings& settings, encoder::WorkerMemory memory) {
  video::VideoJobSettings job = output_settings(settings);
  job.encoder_memory = memory;
  return std::make_shared<video::EncoderStart>(job);
}

std::expected<ExportSummary, krev_core::ErrorReport> render_battle(const BattleRecordings& battle, BattleAssets assets,
                                                                   const ExportSettings& settings) {
  if (!battle.game_params) return std::unexpected(krev_core::ErrorReport("no game parameters for the replay's build"));
  const auto& provider = *battle.game_params;
  const krev_replays::ReplayFile& primary = battle.primary;

  MinimapRenderer renderer(assets.space_size && *assets.space_size > 0
                               ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*assets.space_size))
                               : std::nullopt,
                           battle.game_params, battle.version, settings.options);
  renderer.fonts = std::make_shared<const FontSet>(assets.fonts);
  if (auto silhouette = load_self_silhouette(battle.vfs, provider, primary.meta)) {
    renderer.set_self_silhouette(std::move(*silhouette));
  }
  FrameCanvas canvas = battle_canvas(assets, layout_for(settings.options));
  canvas.set_label_provider(settings.labels);

  // A throw-away world of the primary gives the battle's clocks, its positions over time, the shells' flight
  // times, and the ships' health and damage for the rosters.
  auto scan_world = krev_battle_world::BattleWorld::create(primary.meta, provider, &battle.constants);
  if (!scan_world) return std::unexpected(krev_core::ErrorReport(scan_world.error().to_string()));
  const BattleScan scan = scan_battle(*scan_world, primary, provider.entity_specs());
  renderer.shot_flight_times = scan.flight_times;
  renderer.cached_ships = scan.ship_records;
  renderer.damage_history = scan.damage_history;
  // Every ship's consumables are known by the end of the battle, and every player, latecomers too.
  renderer.refresh_vehicle_params(scan_world->view());
  for (const auto& [id, player] : scan_world->battle_players()) {
    if (player) renderer.battle_players.emplace_back(id, player);
  }

  auto merged = krev_battle_world::merged::MergedBattle::create(provider.entity_specs(), provider, battle.constants,
                                                                battle.version, primary, battle.merges);
  if (!merged) return std::unexpected(krev_core::ErrorReport(merged.error().to_string()));
  renderer.position_history = battle.merges.empty() ? scan.positions : position_history_of(*merged);

  std::optional<double> speed;
  if (settings.speed_multiplier && *settings.speed_multiplier > 0 && std::isfinite(*settings.speed_multiplier)) {
    speed = settings.speed_multiplier;
  }
  const float duration = settings.duration.value_or(static_cast<float>(primary.meta.duration));
  const float start = !settings.include_pre_battle && scan.battle_start_clock ? *scan.battle_start_clock : 0.0F;
  // The progress counts the frames the video will have: up to the battle's end (which the scan knows), or the
  // stop clock when that comes first.
  float end = scan.battle_end_clock.value_or(scan.last_clock);
  if (settings.stop_clock) end = std::min(end, *settings.stop_clock);
  const std::uint64_t frames_total = video::frames_to_write(duration, start, end, speed);

  video::VideoJobSettings job_settings = output_settings(settings);
  job_settings.speed = speed;
  job_settings.progress_total = krev_core::saturating_cast<std::int64_t>(static_cast<double>(frames_total));
  job_settings.start_clock = start;
  job_settings.end_clock = std::isnan(duration) ? 0.0F : duration;
  job_settings.width = canvas.frame_width();
  video::VideoRenderer job(job_settings);
  if (settings.progress) job.set_progress_callback(settings.progress);
  // The encoder's probe and set-up take as long as tens of frames: they run while the first frame is made, or
  // from before the assets were loaded when the caller started them then.
  if (settings.encoder_start) {
    job.start_encoder(std::move(*settings.encoder_start));
  } else {
    job.start_encoder();
  }

  // Frames are rendered only when the clock moves on, from the world that has taken every packet up to the
  // first one of the later clock. Past the stop clock nothing is rendered, and after an encoder failure
  // nothing is encoded, so the battle is not advanced further; finishing reports the failure.
  BattleFrameSource source(renderer, canvas, settings.stop_clock);
  const auto target = [&](float clock) { return settings.stop_clock ? std::min(clock, *settings.stop_clock) : clock; };
  // The ships' consumables as their builds give them, put in before the first frame as the playback does.
  player_build::BuildFactsByEntity facts;
  for (const auto& [entity, props] : merged->vehicle_facts()) facts[entity] = player_build::build_facts_of(props);
  bool first_frame = true;
  const auto draw_up_to = [&](float clock) {
    if (first_frame) {
      player_build::seed_consumable_inventories_from_facts(merged->world(), facts, provider);
      first_frame = false;
    }
    source.set_view(merged->world().view());
    job.render_frames(target(clock), source);
  };
  // The first frame reads as far past its clock as the playback's first frame does: the battle's first
  // minimap update comes a moment after the start, and without it no ship has a place on the map.
  const float first_frame_until = start + kFirstFrameLookAhead;
  const float first_frame_latest = start + kFirstFrameLongestLookAhead;
  float kept = 0.0F;
  while ((!settings.stop_clock || kept < *settings.stop_clock) && !job.error()) {
    auto step = merged->advance();
    if (!step) return std::unexpected(krev_core::ErrorReport(step.error().to_string()));
    if (!*step) break;
    if (first_frame && **step <= first_frame_until) continue;
    if (first_frame && **step <= first_frame_latest && !any_ship_placed(merged->world().view())) continue;
    if (first_frame) draw_up_to(start);
    if (**step > kept) {
      draw_up_to(kept);
      kept = **step;
    }
  }
  if (first_frame || merged->latest_clock() > kept) draw_up_to(merged->latest_clock());

  // The remaining frames up to the battle's end, the result frame, and the output.
  krev_battle_world::BattleWorld world = std::move(*merged).into_world();
  const auto view = world.view();
  source.set_view(view);
  if (auto finished = job.finish(source); !finished) return std::unexpected(std::move(finished.error()));

  ExportSummary summary;
  summary.start_clock = start;
  summary.end_clock = view.battle_end_clock().value_or(view.clock());
  summary.frames = job.frame_index() + 1;
  summary.width = job_settings.width;
  summary.height = job_settings.height;
  summary.codec = job.codec_in_use();
  summary.packets = scan.packets;
  summary.last_clock = scan.last_clock;
  summary.stream_error = scan.stream_error;
  return summary;
}

std::expected<ExportSummary, krev_core::ErrorReport> export_replay(const ExportInputs& inputs,
                                                                   const ExportSettings& settings) {
  const auto& meta = inputs.replay.meta;
  if (!inputs.game_params) return std::unexpected(krev_core::ErrorReport("no game parameters for the replay's build"));
  const auto version = krev_core::GameVersion::from_client_exe(meta.clientVersionFromExe);
  if (!version) {
    return std::unexpected(krev_core::ErrorReport("unreadable client version " +
                                                  krev_replays::quoted(meta.clientVersionFromExe) + ": " +
                                                  std::string(krev_core::to_string(version.error()))));
  }
  auto assets = load_battle_assets(inputs.vfs, meta.mapName, inputs.other_builds, inputs.system_font_paths);
  if (!assets) return std::unexpected(krev_core::ErrorReport(assets.error()).context("loading the minimap fonts"));
  const auto& constants = inputs.constants ? *inputs.constants : dovuzeruro::rpc::GameConstants::builtin();
  auto summary = render_battle({inputs.replay, {}, inputs.game_params, constants, *version, inputs.vfs},
                               std::move(*assets), settings);
  if (summary && summary->stream_error) {
    log()->warn("Replay stream ended early packets={} clock={} error={}", summary->packets, summary->last_clock,
                *summary->stream_error);
  }
  return summary;
}

}  // namespace krev_minimap_renderer::video_export
