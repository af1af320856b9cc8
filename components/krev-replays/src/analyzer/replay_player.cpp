/*
 * Keeps what is known of one player: an initial state, a vehicle and a relation set at
 * construction, and an end state and connection changes that are updated later. create and
 * from_state build a player and give null when the vehicle's parameter isn't found. Updates edit a
 * copy under the exclusive lock and then put it in place, while readers take the shared lock and
 * return copies. Equality and hash rest on the account id and realm of the initial state, so
 * updates don't affect them.
 */
#include "krev_replays/analyzer/replay_player.hpp"

#include <spdlog/spdlog.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "krev_core/logging.hpp"

namespace krev_replays::analyzer {
namespace {

using nlohmann::ordered_json;

// Writes the typed fields only, not raw_with_names. Absent optionals become null instead of being
// left out, so the set of top-level keys is the same for every player.
ordered_json state_json(const PlayerStateData& s) {
  ordered_json j;
  j["entity_id"] = s.entity_id.value();
  j["player_id"] = s.player_id;
  j["username"] = s.username;
  j["clan"] = s.clan;
  j["clan_id"] = s.clan_id;
  j["realm"] = s.realm ? ordered_json(*s.realm) : ordered_json(nullptr);
  j["db_id"] = s.db_id;
  j["team_id"] = s.team_id;
  j["max_health"] = s.max_health;
  j["is_bot"] = s.is_bot;
  j["is_abuser"] = s.is_abuser;
  j["is_hidden"] = s.is_hidden;
  j["ship_params_id"] = s.ship_params_id ? ordered_json(s.ship_params_id->value()) : ordered_json(nullptr);
  if (s.human_properties) {
    j["human_properties"] = {{"avatar_id", s.human_properties->avatar_id},
                             {"prebattle_id", s.human_properties->prebattle_id},
                             {"is_client_loaded", s.human_properties->is_client_loaded},
                             {"is_connected", s.human_properties->is_connected}};
  } else {
    j["human_properties"] = nullptr;
  }
  return j;
}

}  // namespace

ReplayPlayer::ReplayPlayer(PlayerStateData initial_state, ParamHandle vehicle, std::uint32_t relation)
    : initial_state_(std::move(initial_state)), vehicle_(std::move(vehicle)), relation_(relation) {
  // Copied from the member, as the parameter has already been moved from. end_state() thus has a
  // value before any update.
  end_state_ = initial_state_;
}

std::shared_ptr<ReplayPlayer> ReplayPlayer::create(const PlayerStateData& state, const VehicleInfoMeta& vehicle,
                                                   const GameDataLookup& provider) {
  auto param = provider.game_param_by_id(krev_core::GameParamId(vehicle.shipId));
  if (!param) {
    krev_core::logging::get("krev_replays::analyzer::replay_player")
        ->warn("could not find vehicle for player {} (shipId={})", state.username, vehicle.shipId);
    return nullptr;
  }
  return std::make_shared<ReplayPlayer>(state, std::move(param), vehicle.relation);
}

// Unlike create, takes the vehicle from the state's own ship_params_id and returns null without
// logging.
std::shared_ptr<ReplayPlayer> ReplayPlayer::from_state(const PlayerStateData& state, const GameDataLookup& provider,
                                                       std::uint32_t relation) {
  if (!state.ship_params_id) return nullptr;
  auto param = provider.game_param_by_id(*state.ship_params_id);
  if (!param) return nullptr;
  return std::make_shared<ReplayPlayer>(state, std::move(param), relation);
}

std::optional<PlayerStateData> ReplayPlayer::end_state() const {
  std::shared_lock lock(lock_);
  return end_state_;
}

// `change` runs with the lock held, so it must not call methods of this player that take the lock,
// such as end_state(). If it throws, the old end state stays, because only the copy was touched.
void ReplayPlayer::update_end_state(const std::function<void(PlayerStateData&)>& change) {
  std::unique_lock lock(lock_);
  PlayerStateData copy = end_state_ ? *end_state_ : initial_state_;
  change(copy);
  end_state_ = std::move(copy);
}

std::vector<ConnectionChange> ReplayPlayer::connection_change_info() const {
  std::shared_lock lock(lock_);
  return connection_changes_;
}

// Follows update_end_state: same lock, same ban on calling back, and the old list survives a
// throw.
void ReplayPlayer::update_connection_changes(const std::function<void(std::vector<ConnectionChange>&)>& change) {
  std::unique_lock lock(lock_);
  auto copy = connection_changes_;
  change(copy);
  connection_changes_ = std::move(copy);
}

// The copy gets a lock of its own and shares the vehicle handle. Later updates to either player
// don't show in the other.
std::shared_ptr<ReplayPlayer> ReplayPlayer::snapshot() const {
  auto copy = std::make_shared<ReplayPlayer>(initial_state_, vehicle_, relation_);
  {
    std::shared_lock lock(lock_);
    copy->end_state_ = end_state_;
    copy->connection_changes_ = connection_changes_;
  }
  copy->summary_ = summary_;
  return copy;
}

std::expected<std::string, std::string> ReplayPlayer::serialize(int indent) const {
  ordered_json j;
  j["initial_state"] = state_json(initial_state_);
  {
    // One lock spans the end state and the connection changes, so both come from the same moment.
    std::shared_lock lock(lock_);
    j["end_state"] = end_state_ ? state_json(*end_state_) : ordered_json(nullptr);
    ordered_json changes = ordered_json::array();
    for (const auto& c : connection_changes_) {
      changes.push_back({{"at_game_duration", {{"secs", c.at_game_duration.secs}, {"nanos", c.at_game_duration.nanos}}},
                         {"event_kind", c.event_kind == ConnectionChangeKind::Connected ? "Connected" : "Disconnected"},
                         {"had_death_event", c.had_death_event}});
    }
    j["connection_change_info"] = std::move(changes);
  }
  j["relation"] = relation_;
  if (vehicle_) {
    j["vehicle"] = {{"id", vehicle_->id().value()}, {"index", vehicle_->index()}, {"name", vehicle_->name()}};
  } else {
    j["vehicle"] = nullptr;
  }
  // dump throws on a string that is not valid UTF-8, which a name may hold. The caller gets that
  // as an error value. A negative indent gives a single line.
  try {
    return j.dump(indent);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

// Clan "ABC" and name "Nick" give "[ABC] Nick"; without a clan there are no brackets.
std::string ReplayPlayer::display_name() const {
  if (initial_state_.clan.empty()) return initial_state_.username;
  return "[" + initial_state_.clan + "] " + initial_state_.username;
}

// An id of 0 counts as no division, just like a missing one.
std::optional<std::int64_t> ReplayPlayer::division() const {
  auto id = initial_state_.prebattle_id();
  if (!id || *id == 0) return std::nullopt;
  return id;
}

bool operator==(const ReplayPlayer& a, const ReplayPlayer& b) {
  return &a == &b ||
         (a.initial_state_.db_id == b.initial_state_.db_id && a.initial_state_.realm == b.initial_state_.realm);
}

// Must use the same fields as operator==, or equal players could land in different buckets.
std::size_t ReplayPlayer::hash() const {
  std::size_t h = std::hash<std::int64_t>{}(initial_state_.db_id);
  if (initial_state_.realm) h ^= std::hash<std::string>{}(*initial_state_.realm) + 0x9e3779b97f4a7c15ULL + (h << 6);
  return h;
}

}  // namespace krev_replays::analyzer
