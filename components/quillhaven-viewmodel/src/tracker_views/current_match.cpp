/*
 * Builds the two team lists of the running battle and the win-rate hover text for its players.
 * current_match_view is the entry point: it returns the model cached on the tracker while its key
 * still matches, and otherwise has build_current_match_model join the roster with identities,
 * tracked players and game data. Identities and tracked players are both looked up by the player
 * name in ASCII lower case, so those maps must use keys made by ascii_lower_key.
 */
#include "quillhaven_viewmodel/tracker_views/current_match.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "krev_core/saturating_cast.hpp"
#include "quillhaven_viewmodel/formatting/translate.hpp"
#include "quillhaven_viewmodel/formatting/grouping.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

namespace quillhaven_viewmodel::player_tracker {
namespace {

namespace gp = dovuzeruro::game_params;

// The formatter takes a signed number, so larger values are capped at the int64 maximum. Without
// the cap, 2^63 would turn negative in the cast.
std::string grouped(std::uint64_t value, const std::optional<std::string_view>& locale) {
  const auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return quillhaven_viewmodel::format_grouped_signed(static_cast<std::int64_t>(std::min(value, limit)), locale);
}

void fill_ship(CurrentMatchRow& row, const gp::GameMetadataProvider& game_data, GameParamId ship_id) {
  const auto param = game_data.game_param_by_id(ship_id);
  // An id the game data does not know leaves the row unchanged, and fill_fallback_ship_name
  // supplies the text later.
  if (!param) return;
  // known() is null for a species without a known value. The row then gets neither species nor
  // class name and sorts after the rows that have one.
  if ((*param)->species && (*param)->species->known() != nullptr) row.species = *(*param)->species->known();
  row.ship_name = game_data.localized_param_name(**param);
  if (!row.ship_name && !(*param)->name.empty()) row.fallback_ship_name = (*param)->name;
  if (row.species) {
    const std::string_view name = gp::species_name(*row.species);
    // Falls back to the plain species name when the translation is absent, so a row with a species
    // also has a class name.
    row.class_name = game_data.translate("IDS_" + std::string(name)).value_or(std::string(name));
  }
}

// Without game data, or for a ship it does not know, the ship is named by its id as the Search tab does.
void fill_fallback_ship_name(CurrentMatchRow& row, GameParamId ship_id) {
  // Has to run after fill_ship, since it only fills a gap. Id 42 becomes "[42]", while id 0 counts
  // as no ship and leaves the name absent.
  if (row.ship_name || row.fallback_ship_name || ship_id.value == 0) return;
  row.fallback_ship_name = "[" + std::to_string(ship_id.value) + "]";
}

bool row_before(const CurrentMatchRow& a, const CurrentMatchRow& b) {
  // Rows with a species come first. Past this line both rows have one or neither has, so testing
  // a.species alone is enough below.
  if (a.species.has_value() != b.species.has_value()) return a.species.has_value();
  if (a.species && *a.species != *b.species) return *a.species < *b.species;
  if (a.ship_name != b.ship_name) return a.ship_name < b.ship_name;  // absent sorts first
  return a.name < b.name;
}

}  // namespace

// Returns a reference into the row, so it must not outlive the row. The optional is empty when
// neither name was set.
const std::optional<std::string>& shown_ship_name(const CurrentMatchRow& row) {
  return row.ship_name ? row.ship_name : row.fallback_ship_name;
}

std::string ascii_lower_key(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    // Changes only the bytes A to Z. Multi-byte UTF-8 characters stay intact, but their upper and
    // lower case forms give different keys.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

NameMap tracked_name_map(const TrackedPlayers& players) {
  NameMap names;
  for (const auto& [account, player] : players) {
    // emplace keeps an existing entry, so when two players share a former name, the first one
    // visited holds it.
    for (const std::string& former : player.names) names.emplace(ascii_lower_key(former), account);
  }
  // A second pass, so that current names overwrite former ones: if account 1 was once "Fox" and
  // account 2 is now "fox", the key "fox" leads to 2. In a single pass the result would depend on
  // the order of the players.
  for (const auto& [account, player] : players) names.insert_or_assign(ascii_lower_key(player.last_name), account);
  return names;
}

CurrentMatchModel build_current_match_model(const LiveRoster& roster, const NameMap& tracked_names,
                                            std::uint64_t tracked_count, const IdentityMap* identities,
                                            const gp::GameMetadataProvider* game_data) {
  CurrentMatchModel model;
  // The stamp and the counts record what the model was built from; current_match_view compares the
  // counts and the game-data flag before reusing it.
  model.roster_stamp = roster.roster_stamp;
  model.tracked_count = tracked_count;
  model.identity_count = identities != nullptr ? identities->size() : 0;
  model.had_game_data = game_data != nullptr;

  for (const LiveRosterEntry& entry : roster.entries) {
    CurrentMatchRow row;
    row.name = entry.name;
    if (game_data != nullptr) fill_ship(row, *game_data, entry.ship_id);
    fill_fallback_ship_name(row, entry.ship_id);
    const std::string key = ascii_lower_key(entry.name);
    if (identities != nullptr) {
      if (auto it = identities->find(key); it != identities->end()) {
        row.ship_id = GameParamId{it->second.ship_id};
        row.clan = it->second.clan;
        row.clan_color = it->second.clan_colour;
        row.realm = it->second.realm;
        // The source id is unsigned, so a value above the int64 maximum is left out instead of
        // being cast to a negative account.
        if (it->second.account_id && *it->second.account_id <= static_cast<std::uint64_t>(INT64_MAX)) {
          row.account = static_cast<AccountId>(*it->second.account_id);
        }
      }
    }
    if (auto it = tracked_names.find(key); it != tracked_names.end()) row.tracked = it->second;
    // The account from the identity has priority, and the tracked one fills in when it is absent.
    // row.tracked keeps its own value, so the two can differ.
    if (!row.account) row.account = row.tracked;
    // Relations 0 and 1 go to your team with their value kept. Other values are stored as 2 on the
    // enemy side.
    if (entry.relation == 0 || entry.relation == 1) {
      row.relation = static_cast<std::uint8_t>(entry.relation);
      model.your_team.push_back(std::move(row));
    } else {
      row.relation = 2;
      model.enemy_team.push_back(std::move(row));
    }
  }
  // Rows that compare equal keep their roster order.
  std::ranges::stable_sort(model.your_team, row_before);
  std::ranges::stable_sort(model.enemy_team, row_before);
  return model;
}

std::optional<std::string> win_rate_hover_line(const StatFigures& figures, WinRateMode mode,
                                               const std::optional<std::string_view>& locale) {
  // Rate and battle count are both required for a line; average damage is optional and only
  // selects the longer text.
  if (!figures.win_rate || !figures.battles) return std::nullopt;
  const std::string label(quillhaven_viewmodel::tr(mode == WinRateMode::Overall ? "ui.player_tracker.win_rate_overall"
                                                                                 : "ui.player_tracker.win_rate_ship"));
  const std::string rate = fmt::format("{:.1f}%", *figures.win_rate);
  const std::string battles = grouped(*figures.battles, locale);
  if (figures.avg_damage) {
    const std::string damage = grouped(*figures.avg_damage, locale);
    return quillhaven_viewmodel::tr_with("ui.player_tracker.win_rate_hover_line_damage",
                                         {{"label", label}, {"rate", rate}, {"battles", battles}, {"damage", damage}});
  }
  return quillhaven_viewmodel::tr_with("ui.player_tracker.win_rate_hover_line",
                                       {{"label", label}, {"rate", rate}, {"battles", battles}});
}

std::optional<std::string> win_rate_hover(const std::optional<WinRateFigures>& figures,
                                          const std::optional<std::string_view>& locale) {
  if (!figures) return std::nullopt;
  std::string text;
  for (const WinRateMode mode : {WinRateMode::Overall, WinRateMode::Ship}) {
    // The figures are indexed by the mode's numeric value, so the enum and the array must keep the
    // same order.
    auto line = win_rate_hover_line((*figures)[static_cast<std::size_t>(mode)], mode, locale);
    if (!line) continue;
    if (!text.empty()) text += '\n';
    text += *line;
  }
  // With no line to show the result is nullopt, so callers never get an empty hover text.
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace quillhaven_viewmodel::player_tracker

namespace quillhaven_viewmodel::player_tracker {

// The result points into the cache held by the tracker, or is null without a live arena. It stays
// valid only until the cache is replaced, so fetch it again instead of storing it.
const CurrentMatchModel* current_match_view(PlayerTracker& tracker, const gp::GameMetadataProvider* game_data) {
  if (!tracker.live_arena) return nullptr;
  const auto& arena = *tracker.live_arena;
  const auto& identities = tracker.live_match.identities;
  if (const auto& cached = tracker.current_match_cache) {
    const CurrentMatchModel& model = cached->model;
    // Reuse depends on the arena start, both counts and the presence of game data. If 2 identities
    // were counted and a third arrives, the model is rebuilt.
    if (cached->arena_date == arena.started_at && model.tracked_count == tracker.tracked_players.size() &&
        model.identity_count == identities.size() && model.had_game_data == (game_data != nullptr)) {
      return &model;
    }
  }
  LiveRoster roster;
  roster.entries = arena.players;
  roster.roster_stamp = {static_cast<std::uint64_t>(arena.started_at.seconds), arena.started_at.nanos};
  auto cache = std::make_shared<CurrentMatchCache>();
  cache->arena_date = arena.started_at;
  cache->model = build_current_match_model(roster, tracked_name_map(tracker.tracked_players),
                                           tracker.tracked_players.size(), &identities, game_data);
  // The tracker must share ownership before the return, as the local pointer ends with the
  // function and would take the model with it.
  tracker.current_match_cache = cache;
  return &cache->model;
}

}  // namespace quillhaven_viewmodel::player_tracker
