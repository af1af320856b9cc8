#pragma once
// A replay's capture-point layout: the replay is read only until the battle clock starts, which is when its
// capture points have been created.

#include <filesystem>
#include <optional>
#include <vector>

#include "krev_battle_world/components.hpp"
#include "krev_replay_insights/cap_layout/layout.hpp"

namespace dovuzeruro::game_params {
class GameMetadataProvider;
}
namespace dovuzeruro::rpc {
struct GameConstants;
}
namespace krev_replays {
struct ReplayMeta;
}

namespace krev_replay_insights::cap_layout {

// The layout of the replay's map and scenario; nothing when the replay cannot be read (logged as a warning)
// or its battle has no capture point with a position. Without constants the built-in ones are used.
std::optional<CapLayout> scan_replay_cap_layout(const std::filesystem::path& path,
                                                const dovuzeruro::game_params::GameMetadataProvider& game_metadata,
                                                const dovuzeruro::rpc::GameConstants* constants);

// The points of the records that exist and have a position, in order, under the metadata's map and scenario;
// nothing when no point remains.
std::optional<CapLayout> build_cap_layout(
    const krev_replays::ReplayMeta& meta,
    const std::vector<std::optional<krev_battle_world::CapturePointData>>& records);

}  // namespace krev_replay_insights::cap_layout
