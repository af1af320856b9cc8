#pragma once
// The player tracker's Current Match lists: the players of the battle in progress split into the user's
// team and the enemy team, with ship, class, clan and realm, and the hover text of a win-rate cell.

#include "dovuzeruro/game_params/types.hpp"
#include "quillhaven_viewmodel/listing_row/header_summary.hpp"
#include "quillhaven_viewmodel/match_stats/match_stats.hpp"
#include "quillhaven_viewmodel/player_tracker/model.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dovuzeruro::game_params {
class GameMetadataProvider;
}

namespace quillhaven_viewmodel::player_tracker {

using LiveArenaInfo = listing_row::LiveArenaSummary;  // the tracker's name for the live battle's record
using dovuzeruro::game_params::GameParamId;
using dovuzeruro::game_params::Species;

// The live roster comes from the listing's live arena summary, the identities from the match-statistics
// lookup; both own their types.
using listing_row::LiveRosterEntry;
using match_stats::LiveIdentity;
using match_stats::Realm;

struct LiveRoster {
  std::vector<LiveRosterEntry> entries;
  std::pair<std::uint64_t, std::int32_t> roster_stamp{};
};

struct CurrentMatchRow {
  std::optional<AccountId> tracked;
  std::optional<GameParamId> ship_id;
  std::string name;
  std::optional<std::string> ship_name;           // translated, from the game data
  std::optional<std::string> fallback_ship_name;  // shown when there is no translated name
  std::optional<std::string> class_name;
  std::optional<std::string> clan;
  std::optional<std::uint32_t> clan_color;
  std::optional<Realm> realm;
  std::uint8_t relation = 0;
  std::optional<Species> species;
  // The account the statistics are looked up by: the roster scan's, else the tracked player's.
  std::optional<AccountId> account;
  friend bool operator==(const CurrentMatchRow&, const CurrentMatchRow&) = default;
};

struct CurrentMatchModel {
  std::vector<CurrentMatchRow> your_team;
  std::vector<CurrentMatchRow> enemy_team;
  std::pair<std::uint64_t, std::int32_t> roster_stamp{};
  std::uint64_t tracked_count = 0;
  std::uint64_t identity_count = 0;
  bool had_game_data = false;
};

// Name keys of both maps are lowered in ASCII only.
using NameMap = std::unordered_map<std::string, AccountId>;
using IdentityMap = std::map<std::string, LiveIdentity, std::less<>>;

// What the ship cell shows: the translated name, else the fallback, else none.
const std::optional<std::string>& shown_ship_name(const CurrentMatchRow& row);

// A name with A to Z lowered; every other character unchanged.
std::string ascii_lower_key(std::string_view name);

// Every former and current name of every tracked player; a current name wins over another player's
// former name.
NameMap tracked_name_map(const TrackedPlayers& players);

// Each team sorted by species (rows without one last), ship name (absent first), then player name.
CurrentMatchModel build_current_match_model(const LiveRoster& roster, const NameMap& tracked_names,
                                            std::uint64_t tracked_count, const IdentityMap* identities,
                                            const dovuzeruro::game_params::GameMetadataProvider* game_data);
// The tracker's names for the same build: the view it caches, and the two teams' rows.
inline CurrentMatchModel build_current_match_view(const LiveRoster& roster, const NameMap& tracked_names,
                                                  std::uint64_t tracked_count, const IdentityMap* identities,
                                                  const dovuzeruro::game_params::GameMetadataProvider* game_data) {
  return build_current_match_model(roster, tracked_names, tracked_count, identities, game_data);
}
inline CurrentMatchModel current_match_rows(const LiveRoster& roster, const NameMap& tracked_names,
                                            std::uint64_t tracked_count, const IdentityMap* identities,
                                            const dovuzeruro::game_params::GameMetadataProvider* game_data) {
  return build_current_match_model(roster, tracked_names, tracked_count, identities, game_data);
}

struct StatFigures {
  std::optional<std::uint64_t> battles;
  std::optional<double> win_rate;  // percent
  std::optional<std::uint64_t> avg_damage;
};

// Indexed by WinRateMode: Overall, then Ship.
using WinRateFigures = std::array<StatFigures, 2>;

std::optional<std::string> win_rate_hover_line(const StatFigures& figures, WinRateMode mode,
                                               const std::optional<std::string_view>& locale);
std::optional<std::string> win_rate_hover(const std::optional<WinRateFigures>& figures,
                                          const std::optional<std::string_view>& locale);
inline std::optional<std::string> win_rate_hover_text(const std::optional<WinRateFigures>& figures,
                                                      const std::optional<std::string_view>& locale) {
  return win_rate_hover(figures, locale);
}

}  // namespace quillhaven_viewmodel::player_tracker

namespace quillhaven_viewmodel::player_tracker {

struct CurrentMatchCache {
  CurrentMatchModel model;
  Instant arena_date;
};

// The current-match lists of the live arena, or null without one. Rebuilt only when the arena, its
// roster, the number of tracked players or the presence of game data changed since the last build; the
// lists live in the tracker and stay valid while its lock is held and it is not written.
const CurrentMatchModel* current_match_view(PlayerTracker& tracker,
                                            const dovuzeruro::game_params::GameMetadataProvider* game_data);

}  // namespace quillhaven_viewmodel::player_tracker
