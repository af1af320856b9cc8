#pragma once
// One player's state as the arena state sends it (a pickled, name-keyed dictionary).

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dovuzeruro/pickle/value.hpp"
#include "krev_core/ids.hpp"

namespace krev_replays::analyzer {

// Raw state values by key; shared, immutable pickle values.
using RawPlayerState = std::map<std::string, dovuzeruro::pickle::ValuePtr, std::less<>>;

// Present when the state carries an avatar id: the player is a person, not a bot.
struct HumanProperties {
  std::uint32_t avatar_id = 0;
  std::int64_t prebattle_id = 0;  // the division; 0 when solo
  bool is_client_loaded = false;
  bool is_connected = false;
  bool operator==(const HumanProperties&) const = default;
};

struct PlayerStateData {
  krev_core::EntityId entity_id;  // "shipId": the entity of the player's ship
  std::int64_t player_id = 0;     // "id"; VehicleInfoMeta::id carries the same number
  std::string username;           // "name"; may be empty
  std::string clan;               // "clanTag"; empty when none
  std::int64_t clan_id = 0;       // "clanID"
  std::optional<std::string> realm;
  std::int64_t db_id = 0;    // "accountDBID"
  std::int64_t team_id = 0;  // "teamId"; its low byte is the side
  std::int64_t max_health = 0;
  bool is_bot = false;
  bool is_abuser = false;
  bool is_hidden = false;
  std::optional<krev_core::GameParamId> ship_params_id;  // "shipParamsId"
  std::optional<HumanProperties> human_properties;
  RawPlayerState raw_with_names;

  // Builds the record from one state dictionary; keys it does not hold keep their defaults.
  static PlayerStateData from_raw(RawPlayerState raw);
  // Applies the keys of `changes` that this record reads ("avatarId", "name", "clanTag", "clanID", "clanColor",
  // "shipId", "id", "teamId", "maxHealth", "realm", "accountDBID", "prebattleId", "isAbuser", "isHidden",
  // "isConnected", "isClientLoaded", "isBot") and keeps every key in raw_with_names.
  void update_from(const RawPlayerState& changes);

  // The first element of "crewParams" when it is a list that starts with an integer.
  std::optional<krev_core::GameParamId> crew_params_id() const;
  // "shipConfigDump" as bytes, when it is a list of byte values.
  std::optional<std::vector<std::uint8_t>> ship_config_dump() const;
  // "clanColor" as 0xRRGGBB, or 0 when absent or not an integer.
  std::uint32_t clan_color() const;
  // "isAlive" when it is a boolean.
  std::optional<bool> is_alive() const;
  krev_core::AccountId account_id() const { return krev_core::AccountId(static_cast<std::uint64_t>(db_id)); }
  std::optional<std::int64_t> prebattle_id() const;
  // Records compare by their typed fields; raw values by their pickle trees.
  bool operator==(const PlayerStateData& other) const;
};

// The player states a call carries as a pickled list of dictionaries, read when they are first asked for: a
// replay is decoded far more often than its rosters are read. Copies share that one reading. A pickle that holds
// no such list reads as no states, and error() says why.
class PlayerStates {
 public:
  using const_iterator = std::vector<PlayerStateData>::const_iterator;

  PlayerStates() = default;
  PlayerStates(std::vector<PlayerStateData> states);  // NOLINT: implicit by design
  PlayerStates(std::initializer_list<PlayerStateData> states);
  // Keeps a copy of the pickle's bytes until the first read.
  static PlayerStates from_pickle(std::string_view pickle);

  const std::vector<PlayerStateData>& states() const;
  // Why the pickle holds no player states ("pickle: ...", "player states are not a list", ...), or null.
  const std::string* error() const;

  const_iterator begin() const { return states().begin(); }
  const_iterator end() const { return states().end(); }
  std::size_t size() const { return states().size(); }
  bool empty() const { return states().empty(); }
  const PlayerStateData& operator[](std::size_t i) const { return states()[i]; }

  // The states, moved out when no copy shares them.
  std::vector<PlayerStateData> take() &&;

 private:
  struct Reading;
  std::shared_ptr<Reading> reading_;
};

// The player states of a pickled list of dictionaries, or why it holds none.
[[nodiscard]] std::expected<std::vector<PlayerStateData>, std::string> read_player_states(
    std::span<const std::uint8_t> pickle);

// A dictionary value of a pickle as a raw state (keys that are not text are left out), or null. The
// raw values share ownership of the pickle's tree through `value`.
std::optional<RawPlayerState> raw_state_of(const dovuzeruro::pickle::ValuePtr& value);

}  // namespace krev_replays::analyzer
