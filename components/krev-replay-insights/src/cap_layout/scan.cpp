/*
 * Derives a cap layout from one replay by feeding its packets into a battle world until the clock
 * passes zero, then copying the positioned capture points out of that world. An unreadable replay
 * and one without positioned points both give no layout, but only the first is logged.
 */
#include "krev_replay_insights/cap_layout/scan.hpp"

#include <algorithm>
#include <limits>
#include <span>

#include <spdlog/spdlog.h>

#include "krev_battle_world/battle_world.hpp"
#include "krev_replays/packet.hpp"
#include "krev_replays/replay_file.hpp"
#include "log.hpp"

namespace krev_replay_insights::cap_layout {

std::optional<CapLayout> scan_replay_cap_layout(const std::filesystem::path& path,
                                                const dovuzeruro::game_params::GameMetadataProvider& game_metadata,
                                                const dovuzeruro::rpc::GameConstants* constants) {
  auto replay = krev_replays::ReplayFile::from_file(path);
  if (!replay) {
    cap_layout_log().warn("failed to read replay {}: {}", path.string(), replay.error().to_string());
    return std::nullopt;
  }
  // A client version that does not parse makes the replay as unusable as an unreadable one.
  auto battle = krev_battle_world::BattleWorld::create(replay->meta, game_metadata, constants);
  if (!battle) {
    cap_layout_log().warn("failed to read replay {}: {}", path.string(), battle.error().to_string());
    return std::nullopt;
  }
  krev_replays::PacketParser parser(game_metadata.entity_specs(), battle->version());
  std::span<const std::uint8_t> cursor(replay->packet_data.data(), replay->packet_data.size());
  // The layout is the state when the battle clock starts; the rest of the stream is never decoded.
  while (true) {
    auto packet = parser.parse_packet(cursor);
    // A parse error and an empty result both end the loop quietly; the layout is built from the
    // packets processed until then.
    if (!packet || !*packet) break;
    // Packets at exactly 0 still count; the first one above it is dropped unprocessed.
    if ((*packet)->clock > 0.0F) break;
    battle->process_packet(std::move(**packet));
  }
  return build_cap_layout(replay->meta, battle->capture_point_data());
}

std::optional<CapLayout> build_cap_layout(
    const krev_replays::ReplayMeta& meta,
    const std::vector<std::optional<krev_battle_world::CapturePointData>>& records) {
  CapLayout layout;
  for (const auto& record : records) {
    if (!record || !record->position) continue;
    CapLayoutPoint p;
    // Clamped, not truncated: an index of 4294967296 becomes 4294967295, where a plain cast would
    // wrap to 0 and sort the point first.
    p.index =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(record->index, std::numeric_limits<std::uint32_t>::max()));
    p.x = record->position->x;
    p.z = record->position->z;
    p.radius = record->radius;
    // Kinds the constants do not name, and points without a kind, count as "Control".
    const auto kind = record->control_point_type ? record->control_point_type->known() : std::nullopt;
    p.control_point_type = kind ? static_cast<std::uint8_t>(*kind) : 0;
    p.team_id = record->team_id;
    p.enabled = record->is_enabled;
    layout.points.push_back(p);
  }
  // An empty layout is never returned, as cap_points_equal would call two empty layouts of one map
  // duplicates.
  if (layout.points.empty()) return std::nullopt;
  // The ids and names come from the replay's metadata; the pair of ids set here later forms the
  // key in CapLayoutDb::insert.
  layout.map_id = meta.mapId;
  layout.scenario_config_id = meta.scenarioConfigId;
  layout.map_name = meta.mapName;
  layout.scenario = meta.scenario;
  layout.game_mode = meta.gameMode;
  return layout;
}

}  // namespace krev_replay_insights::cap_layout
