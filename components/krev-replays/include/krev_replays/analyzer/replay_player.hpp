#pragma once
// One player of a replay, shared between the battle world and its readers.

#include <any>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "krev_core/ids.hpp"
#include "krev_replays/analyzer/decoded.hpp"
#include "krev_replays/analyzer/player_state.hpp"
#include "krev_replays/replay_meta.hpp"

namespace krev_replays::analyzer {

// What this layer needs of a ship's game parameter; the game-parameter layer implements it.
class ShipParam {
 public:
  virtual ~ShipParam() = default;
  virtual krev_core::GameParamId id() const = 0;
  virtual std::string_view index() const = 0;  // the parameter's index text
  virtual std::string_view name() const = 0;
  virtual std::string_view species() const = 0;
};
using ParamHandle = std::shared_ptr<const ShipParam>;

// Parameter look-up by id; implemented by the game-parameter provider.
class GameDataLookup {
 public:
  virtual ~GameDataLookup() = default;
  virtual ParamHandle game_param_by_id(krev_core::GameParamId id) const = 0;
};

enum class ConnectionChangeKind : std::uint8_t { Connected = 0, Disconnected = 1 };

struct ConnectionChange {
  GameDuration at_game_duration;
  ConnectionChangeKind event_kind = ConnectionChangeKind::Connected;
  bool had_death_event = false;
  bool operator==(const ConnectionChange&) const = default;
};

class ReplayPlayer {
 public:
  // Looks the metadata vehicle's ship up; none (after a warn log line) when the provider does not know it.
  static std::shared_ptr<ReplayPlayer> create(const PlayerStateData& state, const VehicleInfoMeta& vehicle,
                                              const GameDataLookup& provider);
  // For a player who joins later: none when the state has no ship parameter id or the provider lacks it.
  static std::shared_ptr<ReplayPlayer> from_state(const PlayerStateData& state, const GameDataLookup& provider,
                                                  std::uint32_t relation);
  static std::shared_ptr<ReplayPlayer> from_spawned_player(const PlayerStateData& state, const GameDataLookup& provider,
                                                           std::uint32_t relation) {
    return from_state(state, provider, relation);
  }

  ReplayPlayer(PlayerStateData initial_state, ParamHandle vehicle, std::uint32_t relation);

  const PlayerStateData& initial_state() const { return initial_state_; }
  std::uint32_t relation() const { return relation_; }
  const ParamHandle& vehicle() const { return vehicle_; }

  // The end state, copied under the read lock; absent while none was recorded.
  std::optional<PlayerStateData> end_state() const;
  // Changes the end state (created from the initial state when absent) under the write lock.
  // The change is made on a copy and stored only when `change` returns, so a throwing change leaves no trace.
  void update_end_state(const std::function<void(PlayerStateData&)>& change);

  std::vector<ConnectionChange> connection_change_info() const;
  // Same locking rule as update_end_state.
  void update_connection_changes(const std::function<void(std::vector<ConnectionChange>&)>& change);

  // The optional battle summary slot; empty in the battle world's own records.
  const std::any& summary() const { return summary_; }
  void set_summary(std::any summary) { summary_ = std::move(summary); }

  // An independent copy of the content, shared parts read under their read locks.
  std::shared_ptr<ReplayPlayer> snapshot() const;

  // The record as a JSON object ("initial_state", "end_state", "connection_change_info", "relation",
  // "vehicle" {"id", "index", "name"}); indent < 0 writes it compact.
  [[nodiscard]] std::expected<std::string, std::string> serialize(int indent = -1) const;

  // Derived reads.
  std::uint8_t team() const { return static_cast<std::uint8_t>(initial_state_.team_id & 0xFF); }
  std::string display_name() const;
  std::uint32_t clan_color() const { return initial_state_.clan_color(); }
  std::optional<std::int64_t> division() const;
  std::uint64_t identity() const { return static_cast<std::uint64_t>(initial_state_.db_id); }
  std::optional<krev_core::GameParamId> crew_params_id() const { return initial_state_.crew_params_id(); }

  // Equal when the same record, or when accountDBID and realm agree; the hash covers those two.
  friend bool operator==(const ReplayPlayer& a, const ReplayPlayer& b);
  std::size_t hash() const;

 private:
  PlayerStateData initial_state_;
  ParamHandle vehicle_;
  std::uint32_t relation_ = 0;
  std::any summary_;
  mutable std::shared_mutex lock_;  // guards end_state_ and connection_changes_
  std::optional<PlayerStateData> end_state_;
  std::vector<ConnectionChange> connection_changes_;
};

// For maps keyed by shared records.
struct SharedPlayerHash {
  std::size_t operator()(const std::shared_ptr<ReplayPlayer>& p) const { return p ? p->hash() : 0; }
};
struct SharedPlayerEqual {
  bool operator()(const std::shared_ptr<ReplayPlayer>& a, const std::shared_ptr<ReplayPlayer>& b) const {
    return a == b || (a && b && *a == *b);
  }
};

}  // namespace krev_replays::analyzer
