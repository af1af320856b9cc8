#pragma once
// Finished results read out of battle worlds: capture points, the damage log of one battle gathered from
// several recordings of it, and the name the user interface gives the recording player's ship.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "krev_battle_world/resources.hpp"

namespace dovuzeruro::game_params {
class GameMetadataProvider;
}
namespace dovuzeruro::rpc {
struct GameConstants;
struct EntitySpec;
}  // namespace dovuzeruro::rpc
namespace krev_core {
struct GameVersion;
}
namespace krev_replays {
struct ReplayFile;
struct ReplayMeta;
}  // namespace krev_replays

namespace krev_battle_world {

// One entry per slot of CapturePointList, in slot order: the point's data, or none when its entity is gone
// or carries no CapturePointData.
std::vector<std::optional<CapturePointData>> capture_point_slots(const ComponentWorld& world);

// Gathers the damage logs of several recordings of one battle. An entry is identified by (damaged entity,
// event entity, exact clock bits); the amount does not count, so the first recording that lists an entry
// supplies it and later copies, from any recording, are dropped. Each list comes out in clock order, entries
// with equal clocks in the order they were added.
class DamageLogMerge {
 public:
  // Adds one world's log. Entries of one entity id are taken in their list order.
  void add(const DamageLog& log);
  [[nodiscard]] DamageLog finish() &&;

 private:
  struct Identity {
    EntityId damaged;
    EntityId event_entity;
    std::uint32_t clock_bits = 0;
    friend bool operator==(const Identity&, const Identity&) = default;
  };
  struct IdentityHash {
    std::size_t operator()(const Identity& id) const noexcept;
  };

  DamageLog merged_;
  std::unordered_set<Identity, IdentityHash> seen_;
};

// Reads every replay, in order, into a private world of its own (one at a time) and merges their damage
// logs. A replay whose stream breaks contributes what was read before the break; one whose metadata cannot
// make a world contributes nothing (with a warning). Null replays are skipped.
[[nodiscard]] DamageLog merge_damage_logs(const dovuzeruro::game_params::GameMetadataProvider& provider,
                                          const dovuzeruro::rpc::GameConstants* constants,
                                          const krev_core::GameVersion& version,
                                          std::span<const dovuzeruro::rpc::EntitySpec> entity_specs,
                                          std::span<const krev_replays::ReplayFile* const> replays);

// The user interface's text of a key in the current language, or none when it has none.
using UiTextLookup = std::function<std::optional<std::string>(std::string_view key)>;

inline constexpr std::string_view kSpectatorTextKey = "ui.replay.spectator";

// The localized ship name of the first vehicle with relation 0 (the recording player's); the spectator
// text when there is none, its ship is unknown or has no name. Only the first such vehicle counts.
[[nodiscard]] std::string recording_ship_display_name(const krev_replays::ReplayMeta& meta,
                                                      const dovuzeruro::game_params::GameMetadataProvider& provider,
                                                      const UiTextLookup& ui_text);
[[nodiscard]] inline std::string roster_display_names(const krev_replays::ReplayMeta& meta,
                                                      const dovuzeruro::game_params::GameMetadataProvider& provider,
                                                      const UiTextLookup& ui_text) {
  return recording_ship_display_name(meta, provider, ui_text);
}

}  // namespace krev_battle_world
