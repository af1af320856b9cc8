#include "krev_minimap_renderer/export/replay_export.hpp"

#include "dovuzeruro/game_params/icons.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/rpc/constants.hpp"
#include "krev_battle_world/battle_world.hpp"
#include "krev_battle_world/flight_times.hpp"
#include "krev_battle_world/view.hpp"
#include "krev_core/logging.hpp"
#include "krev_minimap_renderer/assets/icons.hpp"
#include "krev_minimap_renderer/assets/image.hpp"
#include "krev_minimap_renderer/assets/map.hpp"
#include "krev_minimap_renderer/renderer/host_tables.hpp"
#include "krev_replays/packet.hpp"
#include "krev_replays/replay_file.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace krev_minimap_renderer::video_export {
namespace {

const std::shared_ptr<spdlog::logger>& log() {
  static const auto logger = krev_core::logging::get("krev_minimap_renderer::video");
  return logger;
}

// Icons of the kill feed, event feed and rosters are drawn 16 pixels wide; powerups sit in 16-pixel slots.
constexpr std::uint32_t kDeathCauseIconSide = 16;
constexpr std::uint32_t kPowerupIconSide = 16;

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
}

float BattleFrameSource::clock() const { return view_ ? view_->clock() : 0.0F; }

std::optional<float> BattleFrameSource::battle_end_clock() const {
  return view_ ? view_->battle_end_clock() : std::nullopt;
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

std::expected<ExportSummary, krev_core::ErrorReport> export_replay(const ExportInputs& inputs,
                                                                   const ExportSettings& settings) {
  const auto& meta = inputs.replay.meta;
  if (!inputs.game_params) return std::unexpected(krev_core::ErrorReport("no game parameters for the replay's build"));
  const auto& provider = *inputs.game_params;
  auto make_world = [&]() -> std::expected<krev_battle_world::BattleWorld, krev_core::ErrorReport> {
    auto world = krev_battle_world::BattleWorld::create(meta, provider, inputs.constants);
    if (!world) return std::unexpected(krev_core::ErrorReport(world.error().to_string()).context("reading the replay"));
    return std::move(*world);
  };

  // The first pass: the battle's clocks, every position over time and the shells' flight times.
  auto scan_world = make_world();
  if (!scan_world) return std::unexpected(std::move(scan_world.error()));
  const BattleScan scan = scan_battle(*scan_world, inputs.replay, provider.entity_specs());
  if (scan.stream_error) {
    log()->warn("Replay stream ended early packets={} clock={} error={}", scan.packets, scan.last_clock,
                *scan.stream_error);
  }

  // The game's assets of the replay's map.
  auto fonts = load_minimap_fonts(game_file_reader(inputs.vfs), inputs.other_builds, inputs.system_font_paths);
  if (!fonts) return std::unexpected(krev_core::ErrorReport(fonts.error()).context("loading the minimap fonts"));
  const auto space = assets::load_map_metadata(meta.mapName, inputs.vfs);
  const auto map_image = assets::load_minimap_image(meta.mapName, inputs.vfs);
  FrameCanvas canvas(map_image, *fonts, layout_for(settings.options), load_canvas_icons(inputs.vfs));
  canvas.set_label_provider(settings.labels);

  MinimapRenderer renderer(
      space && *space > 0 ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*space)) : std::nullopt,
      inputs.game_params, scan_world->version(), settings.options);
  renderer.fonts = std::make_shared<const FontSet>(std::move(*fonts));
  renderer.position_history = scan.positions;
  renderer.shot_flight_times = scan.flight_times;
  renderer.cached_ships = scan.ship_records;
  renderer.damage_history = scan.damage_history;
  if (auto silhouette = load_self_silhouette(inputs.vfs, provider, meta)) {
    renderer.set_self_silhouette(std::move(*silhouette));
  }
  // Every ship's consumables are known by the end of the battle.
  renderer.refresh_vehicle_params(scan_world->view());

  video::VideoJobSettings job_settings;
  job_settings.output_path = settings.output_path;
  if (settings.speed_multiplier && *settings.speed_multiplier > 0 && std::isfinite(*settings.speed_multiplier)) {
    job_settings.speed = settings.speed_multiplier;
  }
  job_settings.frame_selection = settings.frame_selection;
  job_settings.dump_frames = settings.dump_frames;
  job_settings.encoder_settings = settings.encoder_settings;
  job_settings.encoder_preference = settings.encoder_preference;
  job_settings.codec = settings.codec;
  job_settings.start_clock = settings.include_pre_battle ? 0.0F : scan.battle_start_clock.value_or(0.0F);
  job_settings.end_clock = scan.battle_end_clock.value_or(scan.last_clock);
  job_settings.progress_total = std::max<std::int64_t>(
      video::frame_timing(job_settings.start_clock, job_settings.end_clock, job_settings.speed).frame_count, 0);
  job_settings.width = canvas.frame_width();
  job_settings.height = FrameCanvas::kFrameHeight;
  video::VideoRenderer job(job_settings);
  if (settings.progress) job.set_progress_callback(settings.progress);

  // The second pass: before the world moves past a clock, the frames up to it are rendered.
  auto world = make_world();
  if (!world) return std::unexpected(std::move(world.error()));
  BattleFrameSource source(renderer, canvas);
  krev_replays::PacketParser parser(provider.entity_specs(), world->version());
  std::span<const std::uint8_t> cursor(inputs.replay.packet_data);
  std::optional<float> applied_clock;
  while (!job.error()) {
    auto packet = parser.parse_packet(cursor);
    // The scan has logged a broken stream; the battle ends where it broke.
    if (!packet || !*packet) break;
    if (applied_clock && (*packet)->clock > *applied_clock) {
      const auto view = world->view();
      source.set_view(view);
      job.render_frames(view.clock(), source);
    }
    applied_clock = (*packet)->clock;
    world->process_packet(std::move(**packet));
  }

  const auto view = world->view();
  source.set_view(view);
  renderer.refresh_vehicle_info(view);
  renderer.refresh_plane_icons(view);
  renderer.refresh_vehicle_params(view);
  if (auto finished = job.finish(source); !finished) return std::unexpected(std::move(finished.error()));

  ExportSummary summary;
  summary.start_clock = job_settings.start_clock;
  summary.end_clock = job.end_clock();
  summary.frames = job.frame_index() + 1;
  summary.width = job_settings.width;
  summary.height = job_settings.height;
  summary.codec = job.codec_in_use();
  return summary;
}

}  // namespace krev_minimap_renderer::video_export
