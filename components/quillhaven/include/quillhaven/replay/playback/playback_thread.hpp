#pragma once
// The "replay-playback" thread of a renderer window that shows a locally parsed replay: it loads the battle
// (assets, key bindings, silhouette, the pre-pass that fixes the frame times and shows frame 0 at once),
// reports Ready or Failed through the window's load status, then runs the playback loop.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "krev_battle_world/flight_times.hpp"
#include "krev_core/game_version.hpp"
#include "krev_minimap_renderer/canvas/pixmap.hpp"
#include "krev_minimap_renderer/renderer/minimap_renderer.hpp"
#include "krev_replay_insights/player_build/seed.hpp"
#include "krev_replays/replay_file.hpp"
#include "quillhaven/replay/playback/playback_loop.hpp"
#include "quillhaven/replay/window/opener.hpp"

namespace dovuzeruro::game_params {
class GameMetadataProvider;
}
namespace dovuzeruro::rpc {
struct GameConstants;
}
namespace krev_minimap_renderer {
struct FontSet;
struct PositionHistory;
}  // namespace krev_minimap_renderer

namespace quillhaven::replay::playback {

// The game clock between two pre-pass frames.
inline constexpr float kPrePassFrameInterval = 2.0F / 3.0F;

// What every playback battle is built from; fixed by loading and shared read-only with the loop.
struct PlaybackMaterial {
  krev_replays::ReplayFile primary;
  std::vector<krev_replays::ReplayFile> merges;
  std::shared_ptr<dovuzeruro::game_params::GameMetadataProvider> provider;
  std::shared_ptr<const dovuzeruro::rpc::GameConstants> constants;
  krev_core::GameVersion version;
  std::optional<std::uint32_t> space_size;  // none: the map's size is unknown
  std::shared_ptr<const krev_minimap_renderer::FontSet> fonts;
  std::optional<krev_minimap_renderer::RgbaImage> silhouette;
  krev_replay_insights::player_build::BuildFactsByEntity facts;  // of the pre-pass battle, seeds every playback battle
  std::shared_ptr<const krev_battle_world::SalvoFlightTimes> flight_times;
  // Every recording's positions, merged; for position look-ups between a ship's own updates.
  std::shared_ptr<const krev_minimap_renderer::PositionHistory> positions;
  // The team rosters' tables over the whole battle: each ship's last known maximum health and the hits it
  // dealt, so a roster row has both before the ship is seen and its damage from the first frame on.
  krev_minimap_renderer::CachedShipRecords cached_ships;
  krev_minimap_renderer::DamageHistory damage_history;
};

// The options of the pre-pass renderer: everything on except the kill feed, armament, trails, speed trails,
// ship configuration, dead ship names, chat and team rosters.
krev_minimap_renderer::MinimapOptions pre_pass_options();

// Merged battles over the material, each with a fresh renderer; none when a battle cannot be built.
WorldFactory merged_world_factory(std::shared_ptr<const PlaybackMaterial> material);

// The thread's body; failures reach the window only through its load status.
void run_replay_playback(window::PlaybackInputs inputs, LoopClock& clock);

// Starts "replay-playback" on the inputs, detached.
void start_replay_playback(window::PlaybackInputs inputs);

// Waits until every thread `start_replay_playback` started has ended, at most `limit`; false on time-out.
bool wait_for_replay_playbacks(std::chrono::milliseconds limit);

}  // namespace quillhaven::replay::playback
