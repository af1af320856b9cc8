#pragma once
// The notable moments of one battle (health losses, deaths, capture point changes, radar, advantage changes,
// disconnections), built from one replay and merged with what other replays of the battle saw.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "krev_battle_world/resources/projectiles.hpp"
#include "krev_core/game_version.hpp"

namespace dovuzeruro::game_params {
class GameMetadataProvider;
}
namespace dovuzeruro::rpc {
struct GameConstants;
}
namespace krev_replays {
struct ReplayFile;
}

namespace krev_replay_insights::timeline {

using EntityId = krev_battle_world::EntityId;

enum class TimelineEventKind : std::uint8_t {
  HealthLost,
  Death,
  CapContested,
  CapFlipped,
  CapBeingCaptured,
  Radar,
  Advantage,
  PlayerDisconnected,
};
inline constexpr std::size_t kTimelineEventKindCount = 8;

// The label key of a kind in the views.
std::string_view label_key(TimelineEventKind kind);

namespace events {
struct HealthLost {
  std::string ship_name;
  std::string player_name;
  std::uint64_t team_id = 0;
  float loss = 0;  // fraction of the maximum health
  float previous_health = 0;
  float health = 0;
  float max_health = 0;
  friend bool operator==(const HealthLost&, const HealthLost&) = default;
};
struct Death {
  std::string victim_ship;
  std::string victim_player;
  std::string killer_ship;  // empty when unknown
  std::string killer_player;
  std::uint64_t victim_team = 0;
  friend bool operator==(const Death&, const Death&) = default;
};
struct CapContested {
  bool owner_present = false;
  std::uint64_t owner_team = 0;
  std::string label;
  std::uint64_t index = 0;
  friend bool operator==(const CapContested&, const CapContested&) = default;
};
struct CapFlipped {
  std::string label;
  std::uint64_t index = 0;
  std::uint64_t new_owner_team = 0;
  friend bool operator==(const CapFlipped&, const CapFlipped&) = default;
};
struct CapBeingCaptured {
  std::string label;
  std::uint64_t index = 0;
  std::uint64_t invader_team = 0;
  friend bool operator==(const CapBeingCaptured&, const CapBeingCaptured&) = default;
};
struct Radar {
  std::string ship_name;
  std::string player_name;
  std::uint64_t team_id = 0;
  friend bool operator==(const Radar&, const Radar&) = default;
};
struct Advantage {
  std::string text;
  bool favourable = false;  // good news for the recording player's team
  friend bool operator==(const Advantage&, const Advantage&) = default;
};
struct PlayerDisconnected {
  std::string ship_name;
  std::string player_name;
  std::uint64_t team_id = 0;
  friend bool operator==(const PlayerDisconnected&, const PlayerDisconnected&) = default;
};
}  // namespace events

struct TimelineEvent {
  // Alternatives in kind order: the index is the kind number.
  using Detail = std::variant<events::HealthLost, events::Death, events::CapContested, events::CapFlipped,
                              events::CapBeingCaptured, events::Radar, events::Advantage, events::PlayerDisconnected>;

  float time = 0;  // seconds since the battle start once the timeline is finished
  Detail detail;

  TimelineEventKind kind() const { return static_cast<TimelineEventKind>(detail.index()); }

  // One line with the time, "[mm:ss] ...".
  static std::string describe(const TimelineEvent& event);
  // Headline and detail without the time; the detail may be empty.
  static std::pair<std::string, std::string> text(const TimelineEvent& event);

  friend bool operator==(const TimelineEvent&, const TimelineEvent&) = default;
};

struct Timeline {
  std::optional<std::uint64_t> self_team;
  std::vector<TimelineEvent> events;        // by time
  std::optional<float> battle_end_clock;    // the world's own clock, not shifted
  float battle_start_clock = 0;             // subtracted from the event times
};

struct TimelineFilter {
  std::array<bool, kTimelineEventKindCount> enabled{true, true, true, true, true, true, true, true};
  std::string search;

  static bool matches(const TimelineFilter& filter, const TimelineEvent& event);
};

// Why a replay gives no timeline.
struct TimelineError {
  enum class Kind : std::uint8_t { InvalidClientVersion };
  Kind kind = Kind::InvalidClientVersion;
  std::string version_text;  // the metadata's clientVersionFromExe
  krev_core::VersionParseError cause = krev_core::VersionParseError::WrongPartCount;

  std::string to_string() const;
};

// What one ship went through: the hits it received with their times, and its health over time.
struct ShipShots {
  std::vector<std::pair<krev_battle_world::ShellHit, float>> hits;
  std::vector<std::pair<float, float>> health_history;  // (packet clock, health)
};
using ShotsByShip = std::unordered_map<EntityId, ShipShots>;

struct TimelineAndShots {
  Timeline timeline;
  ShotsByShip shots;
};

// Without constants the built-in tables are used. Fails only when the client version does not parse.
[[nodiscard]] std::expected<Timeline, TimelineError> build_timeline(
    const krev_replays::ReplayFile& replay, const dovuzeruro::game_params::GameMetadataProvider& provider,
    const dovuzeruro::rpc::GameConstants* constants = nullptr);

// The timeline with the hit lists and health histories of the ships, for the playback views.
[[nodiscard]] std::expected<TimelineAndShots, TimelineError> extract_timeline_and_shots(
    const krev_replays::ReplayFile& replay, const dovuzeruro::game_params::GameMetadataProvider& provider,
    const dovuzeruro::rpc::GameConstants* constants = nullptr);
// The playback thread's name for the same pass.
[[nodiscard]] inline std::expected<TimelineAndShots, TimelineError> build_timeline_with_observer(
    const krev_replays::ReplayFile& replay, const dovuzeruro::game_params::GameMetadataProvider& provider,
    const dovuzeruro::rpc::GameConstants* constants = nullptr) {
  return extract_timeline_and_shots(replay, provider, constants);
}

// Adds the events of other perspectives of the same battle that `timeline` lacks; their advantage events are
// never taken. Self team, battle start and battle end stay those of `timeline`.
[[nodiscard]] Timeline merge_alternate_timelines(Timeline timeline, std::vector<Timeline> others);

// Identifies an event across perspectives: kind, the ship/player pair, point index or text, and the time
// rounded to whole seconds.
struct TimelineEventKey {
  TimelineEventKind kind = TimelineEventKind::HealthLost;
  std::string text;
  std::int64_t second = 0;
  friend bool operator==(const TimelineEventKey&, const TimelineEventKey&) = default;
};
TimelineEventKey timeline_event_key(const TimelineEvent& event);

}  // namespace krev_replay_insights::timeline
