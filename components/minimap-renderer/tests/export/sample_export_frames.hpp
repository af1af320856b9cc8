#pragma once
// The video export's frames of a sample replay as instruction lists, with the canvas they are drawn on.

#include <memory>
#include <vector>

#include "../assets/sample_vfs.hpp"
#include "../video/list_frame_source.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/rpc/constants.hpp"
#include "krev_battle_world/merged/merged_battle.hpp"
#include "krev_minimap_renderer/canvas/frame_canvas.hpp"
#include "krev_minimap_renderer/export/replay_export.hpp"
#include "krev_minimap_renderer/video/frame_source.hpp"
#include "krev_minimap_renderer/video/video_renderer.hpp"
#include "krev_replays/replay_file.hpp"
#include "qh_test_paths/paths.hpp"

namespace mm_export_test {

// Draws whichever list it was last given, as the export's source draws the battle's.
using mm_video_test::ListFrameSource;

// The export's frames of the sample replay the video benchmark exports (speed 3, the battle's countdown
// included), built as the export builds them: the battle advanced packet by packet, each frame's list made
// from the world as it stood at the frame's clock.
struct ExportFrames {
  krev_minimap_renderer::video_export::BattleAssets assets;
  krev_minimap_renderer::PanelLayout layout{};
  std::vector<krev_minimap_renderer::DrawCommandList> lists;
  std::unique_ptr<krev_minimap_renderer::FrameCanvas> canvas;

  // A canvas as the export makes it, with the battle's map, fonts and icons.
  std::unique_ptr<krev_minimap_renderer::FrameCanvas> make_canvas() const {
    return std::make_unique<krev_minimap_renderer::FrameCanvas>(assets.map_image, assets.fonts, layout, assets.icons);
  }
};

inline std::unique_ptr<ExportFrames> export_frames() {
  namespace mr = krev_minimap_renderer;
  namespace mve = krev_minimap_renderer::video_export;
  auto frames = std::make_unique<ExportFrames>();
  const auto& vfs = mm_assets_test::sample_vfs();
  const auto replay = krev_replays::ReplayFile::from_file(qh_test_paths::sample_replays().at(2)).value();
  std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider> provider =
      dovuzeruro::game_params::GameMetadataProvider::from_vfs(vfs).value();
  const auto constants = dovuzeruro::rpc::GameConstants::from_vfs(vfs);
  const auto version = krev_core::GameVersion::from_client_exe(replay.meta.clientVersionFromExe).value();
  auto assets = mve::load_battle_assets(vfs, replay.meta.mapName).value();
  const auto options = mr::MinimapOptions::playback_defaults();
  mr::MinimapRenderer renderer(assets.space_size ? std::optional<std::uint32_t>(*assets.space_size) : std::nullopt,
                               provider, version, options);
  renderer.fonts = std::make_shared<const mr::FontSet>(assets.fonts);
  if (auto silhouette = mve::load_self_silhouette(vfs, *provider, replay.meta)) {
    renderer.set_self_silhouette(std::move(*silhouette));
  }
  frames->layout = mve::layout_for(options);
  frames->assets = std::move(assets);
  frames->canvas = frames->make_canvas();
  auto scan_world = krev_battle_world::BattleWorld::create(replay.meta, *provider, &constants).value();
  const auto scan = mve::scan_battle(scan_world, replay, provider->entity_specs());
  renderer.shot_flight_times = scan.flight_times;
  renderer.cached_ships = scan.ship_records;
  renderer.damage_history = scan.damage_history;
  renderer.refresh_vehicle_params(scan_world.view());
  renderer.position_history = scan.positions;
  auto merged = krev_battle_world::merged::MergedBattle::create(provider->entity_specs(), *provider, constants, version,
                                                                replay, {})
                    .value();
  const float end = scan.battle_end_clock.value_or(scan.last_clock);
  const auto timing = mr::video::frame_timing(0.0F, static_cast<float>(replay.meta.duration), 3.0);
  std::int64_t index = 0;
  float kept = 0.0F;
  const auto frames_up_to = [&](float clock) {
    const auto view = merged.world().view();
    renderer.refresh_vehicle_info(view);
    renderer.refresh_plane_icons(view);
    renderer.refresh_vehicle_params(view);
    while (static_cast<float>(index + 1) * timing.step <= std::min(clock, end)) {
      ++index;
      renderer.clock_override = static_cast<float>(index) * timing.step;
      renderer.refresh_vehicle_info(view);
      renderer.refresh_plane_icons(view);
      frames->lists.push_back(renderer.draw_commands(view));
    }
  };
  while (true) {
    auto step = merged.advance();
    if (!step || !*step) break;
    if (**step > kept) {
      frames_up_to(kept);
      kept = **step;
    }
  }
  frames_up_to(merged.latest_clock());
  return frames;
}

}  // namespace mm_export_test
