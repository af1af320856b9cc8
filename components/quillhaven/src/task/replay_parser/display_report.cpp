/*
 * Turns a parsed battle report into the data that is displayed or indexed. The full build and the
 * results-only build share one step that fills the time and the results, both under the build
 * data's read lock; the full build then adds the outcome, player rows, icons and view handles.
 * Player rows, result rows and ratings are matched by index, so their order must not be changed
 * separately. Ratings and optional columns are brought up to date by later calls on the finished
 * report.
 */
#include "quillhaven/task/replay_parser/display_report.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "krev_core/json_depth.hpp"
#include "krev_replay_insights/fire_chance/effective.hpp"
#include "krev_replay_insights/replay_time/replay_time.hpp"
#include "quillhaven/task/replay_parser/replay.hpp"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace quillhaven::task::replay_parser {
namespace {

namespace insights = krev_replay_insights;
using krev_battle_world::report::BattleReport;

// Post-battle results nest a few levels; anything far deeper is not a results document.
constexpr std::size_t kMaxResultsDepth = 64;

// Source of the report ids, shared by all threads that build reports.
std::atomic<std::uint64_t> next_report_id{0};

// The post-battle results parsed; none when they do not decode.
std::optional<JsonValue> parse_results(const std::string& text) {
  // The nesting is checked on the raw text, so a document that is too deep is refused before it is
  // parsed.
  if (!krev_core::json_nesting_within(text, kMaxResultsDepth)) return std::nullopt;
  // With exceptions turned off, malformed text comes back as a discarded value, which the next
  // line turns into none.
  JsonValue parsed = JsonValue::parse(text, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

// The build's versioned constants document; null JSON when it has none or it does not decode.
JsonValue parse_constants(const std::shared_ptr<const std::string>& document) {
  // A missing, too deep or malformed document gives the same null JSON, so a report can still be
  // built without constants.
  if (!document || !krev_core::json_nesting_within(*document, kMaxResultsDepth)) return JsonValue();
  JsonValue parsed = JsonValue::parse(*document, nullptr, false);
  return parsed.is_discarded() ? JsonValue() : parsed;
}

// The part of a report the index reads: the battle's time and its results.
std::expected<void, std::string> fill_results(BattleDisplayReport& out, const Replay& replay,
                                              const BattleReport& report, const data::game_data::BuildData& data,
                                              const JsonValue& constants) {
  const std::string& date_time = replay.file.meta.dateTime;
  const auto timestamp = insights::replay_time::parse_replay_datetime(date_time);
  // An unreadable time fails the whole report, before the costlier results are worked out.
  if (!timestamp) return std::unexpected(std::string("failed to parse replay timestamp"));
  out.timestamp = *timestamp;
  auto results = insights::battle_report::battle_results_report(report, date_time, *data.game_metadata, constants);
  if (!results) return std::unexpected(results.error().to_string());
  out.results = std::move(*results);
  // Gives each result row a rating entry at the same index, ready for fill_personal_ratings.
  out.result_ratings.resize(out.results.players.size());
  return {};
}

}  // namespace

// An id beyond the key table gives an empty view instead of reading past its end.
std::string_view results_column_key(std::uint8_t id) {
  return id < kResultsColumnKeys.size() ? kResultsColumnKeys[id] : std::string_view();
}

// Fills only the fields that come straight from the result row. Species and clan tag are left at
// their defaults when the result has none.
PlayerRow basic_player_row(const PlayerRowInput& input) {
  PlayerRow row;
  row.player = input.player;
  row.player_name = input.result.display_name.empty() ? input.result.player_name : input.result.display_name;
  row.ship_name = input.result.ship_name;
  if (input.result.species)
    row.ship_class_name = std::string(dovuzeruro::game_params::species_name(*input.result.species));
  if (!input.result.clan_tag.empty()) row.clan_tag = input.result.clan_tag;
  row.clan_color = input.result.clan_color;
  // Row relations are 0 for the recorder, 3 for a division mate, 1 for an ally and 2 for the rest.
  // The recorder is tested first because its own row carries the same division. With self_division
  // 7, an ally in division 7 gets 3 and an ally in division 8 gets 1. An empty self_division
  // matches nobody.
  if (input.result.relation == 0) {
    row.relation = 0;
  } else if (input.self_division && input.result.division_id == input.self_division) {
    row.relation = 3;
  } else {
    row.relation = input.result.relation == 1 ? 1 : 2;
  }
  return row;
}

// Gives null when there is no game metadata or the analysis fails, so a report can do without it.
// It must not take the build lock itself, since build() already holds it and locking a
// shared_mutex twice on one thread is undefined.
std::shared_ptr<const insights::fire_chance::FireChanceAnalysis> DisplayReportSession::fire_chance(
    const BattleReport& report, const data::game_data::SharedBuildData& build_data, std::uint32_t build,
    const std::optional<std::filesystem::path>& cache_folder) const {
  // The caller holds the build data's read lock.
  const auto& data = build_data->data;
  if (!data.game_metadata) return nullptr;
  auto analysis = insights::fire_chance::effective_fire_chance(report, *data.game_metadata, data, build, cache_folder);
  if (!analysis) return nullptr;
  return std::make_shared<const insights::fire_chance::FireChanceAnalysis>(std::move(*analysis));
}

// Only missing game metadata, an unreadable time or failed results make this an error. Fire
// chance, the named results and the outcome are optional and simply stay unset.
std::expected<BattleDisplayReport, std::string> BattleDisplayReport::build(
    const Replay& replay, const BattleReport& report, const data::game_data::SharedBuildData& build_data,
    const DisplayReportSession& session, bool has_other_perspectives) {
  const IconMap ship_icons = session.ship_icons();

  BattleDisplayReport out;
  {
    // Held until the player rows are done, because the results, fire chance, icon cache and rows
    // all read the build data. The session's methods called inside this block run under the lock
    // too.
    std::shared_lock build_lock(build_data->lock);
    const data::game_data::BuildData& data = build_data->data;
    if (!data.game_metadata) return std::unexpected(std::string("no game metadata?"));
    // The versioned constants are a field of the build data, so its lock covers them.
    const JsonValue constants = parse_constants(data.versioned_constants);
    if (auto filled = fill_results(out, replay, report, data, constants); !filled) {
      return std::unexpected(std::move(filled.error()));
    }

    const std::vector<krev_battle_world::SharedPlayer>& players = report.players;
    // Takes the first player with relation 0 and steps over null entries. self_player stays empty
    // when there is none.
    for (const auto& player : players) {
      if (player && player->relation() == 0) {
        out.self_player = player;
        break;
      }
    }

    std::optional<std::filesystem::path> cache_folder;
    // The build number keeps the caches of different builds apart: build 123 uses
    // fire_sections/123 in the game data folder. Without such a folder, the analysis gets no cache
    // path.
    if (auto dir = session.game_data_dir()) cache_folder = *dir / "fire_sections" / std::to_string(data.build);
    const auto fire_chance = session.fire_chance(report, build_data, data.build, cache_folder);

    if (report.battle_results) {
      // Results that do not parse leave named_results empty, and the outcome from them is then
      // skipped as well.
      if (auto results = parse_results(*report.battle_results)) {
        out.named_results = insights::battle_report::name_battle_result_fields(std::move(*results), constants);
      }
    }
    if (out.self_player && out.named_results) {
      if (auto result = insights::battle_report::outcome_from_results(*out.named_results,
                                                                      out.self_player->initial_state().team_id)) {
        out.outcome = static_cast<std::uint8_t>(result->first);
        out.winner_team = result->second;
      }
    }

    std::optional<std::uint32_t> self_division;
    std::optional<std::int64_t> self_player_id;
    // The division and account id come from the recorder's result row, not from self_player. They
    // are found before the loop because every row is compared with them.
    const auto self_record = std::ranges::find_if(out.results.players, &PlayerResultRow::is_self);
    if (self_record != out.results.players.end()) {
      self_division = self_record->division_id;
      self_player_id = self_record->account_id;
    }

    report_rows::IconCache icons(data);
    icons.ribbon_icons = data.ribbon_icons;
    icons.subribbon_icons = data.subribbon_icons;
    out.icon_cache = std::make_shared<report_rows::LockedIconCache>(std::move(icons));

    // Rows pair players[i] with results.players[i], so both lists must be in the same order. The
    // shorter list sets the count: 24 players with 23 results give 23 rows.
    const std::size_t rows = std::min(players.size(), out.results.players.size());
    out.player_rows.reserve(rows);
    for (std::size_t i = 0; i < rows; ++i) {
      // The fire chance goes in as a plain pointer that is owned by this block, so it is valid
      // only until the block ends.
      out.player_rows.push_back(
          session.build_player_row(PlayerRowInput{players[i], out.results.players[i], self_division, self_player_id,
                                                  build_data, "en-US", report, fire_chance.get()}));
    }
  }

  out.game_version = report.game_version;
  // Relaxed order is enough because the id only has to be distinct; no other data is published
  // through the counter.
  out.report_id = next_report_id.fetch_add(1, std::memory_order_relaxed);
  const auto handles = session.view_handles();
  out.session_handle_a = handles[0];
  out.session_handle_b = handles[1];
  out.session_handle_c = handles[2];
  out.column_order.assign(kInitialColumnOrder.begin(), kInitialColumnOrder.end());
  out.nation_flag_icons = session.nation_flag_icons();
  out.silhouette_icons = session.silhouette_icons();
  out.build_data = build_data;
  out.debug_mode = session.debug_mode();
  out.has_other_perspectives = has_other_perspectives;
  return out;
}

// Fills just the time, the results, the unset rating entries and the game version. It takes no
// session, builds no player rows and uses up no report id.
std::expected<BattleDisplayReport, std::string> BattleDisplayReport::build_results(
    const Replay& replay, const BattleReport& report, const data::game_data::SharedBuildData& build_data) {
  BattleDisplayReport out;
  {
    std::shared_lock build_lock(build_data->lock);
    const data::game_data::BuildData& data = build_data->data;
    if (!data.game_metadata) return std::unexpected(std::string("no game metadata?"));
    if (auto filled = fill_results(out, replay, report, data, parse_constants(data.versioned_constants)); !filled) {
      return std::unexpected(std::move(filled.error()));
    }
  }
  out.game_version = report.game_version;
  return out;
}

// Brings the optional columns in line with the settings and leaves the other columns in place.
// Calling it again with the same settings changes nothing.
void BattleDisplayReport::sync_column_order(const quillhaven_config::settings::ReplaySettings& settings) {
  struct Optional {
    ResultsColumn column;
    bool on;
    bool seen = false;
  };
  std::array<Optional, 5> optional = {{
      {ResultsColumn::RawXp, settings.show_raw_xp},
      {ResultsColumn::ObservedDamage, settings.show_observed_damage},
      {ResultsColumn::Heals, settings.show_heals},
      {ResultsColumn::ReceivedDamage, settings.show_received_damage},
      {ResultsColumn::DistanceTraveled, settings.show_distance_traveled},
  }};
  // One pass both removes and records: an optional column that is switched off is erased, and one
  // that is on is kept and marked as seen. An id that is not among the optional ones is always
  // kept.
  std::erase_if(column_order, [&](std::uint8_t id) {
    for (Optional& entry : optional) {
      if (static_cast<std::uint8_t>(entry.column) != id) continue;
      entry.seen = true;
      return !entry.on;
    }
    return false;
  });
  // Only columns that are on and were not found get added, so an existing column is not doubled.
  for (const Optional& entry : optional) {
    if (!entry.seen && entry.on) column_order.push_back(static_cast<std::uint8_t>(entry.column));
  }
  // The order follows the numeric ids, which moves a column just appended from the end to its
  // proper place.
  std::ranges::sort(column_order);
}

// Prefers the outcome in the results and falls back to the report's own. When both are absent, the
// absent code is returned, which counts as a win for neither side.
std::uint8_t BattleDisplayReport::recording_outcome() const {
  const std::uint8_t first = krev_battle_world::report::outcome_code(results.outcome);
  return first != krev_battle_world::report::kAbsentOutcome
             ? first
             : krev_battle_world::report::outcome_code(results.report_outcome);
}

// Rates the result rows first, then copies the ratings to the player rows. Entries that already
// have a band are kept, so it can be called again, for instance once expected values are
// available.
void BattleDisplayReport::fill_personal_ratings(const ExpectedValuesData& expected) {
  // A battle is won by the winning side: the recorder's victory for the recorder and its allies, its defeat
  // for the enemies, and nobody's on a draw or an unknown outcome.
  const std::uint8_t recorder = recording_outcome();
  // With recorder code 0, relations 0 and 1 have won; with code 1, the other relations have. Any
  // other code makes this false for everyone.
  const auto won = [recorder](const PlayerResultRow& record) {
    const bool recorders_side = record.relation == 0 || record.relation == 1;
    return recorders_side ? recorder == 0 : recorder == 1;
  };
  result_ratings.resize(results.players.size());
  for (std::size_t i = 0; i < results.players.size(); ++i) {
    auto& rating = result_ratings[i];
    const PlayerResultRow& record = results.players[i];
    // Damage must come from the server results; a row without it stays unrated. Missing kills, in
    // contrast, count as 0 below.
    if (rating.band != NO_RATING_BAND || !record.server_results || !record.server_results->damage) continue;
    const insights::expected_values::ShipBattleTotals totals{
        .ship_id = record.ship_id,
        .damage = *record.server_results->damage,
        .frags = record.server_results->ships_killed.value_or(0),
        .battles = 1,
        .wins = won(record) ? 1U : 0U,
    };
    // When no rating can be computed, the entry keeps its unset band and a later call tries it
    // again.
    if (auto computed = ExpectedValuesData::rating(&expected, std::span(&totals, 1))) rating = *computed;
  }
  // There can be fewer player rows than results, or none at all after build_results.
  const std::size_t n = std::min(result_ratings.size(), player_rows.size());
  for (std::size_t i = 0; i < n; ++i) {
    PlayerRow& row = player_rows[i];
    if (row.personal_rating_band != NO_RATING_BAND) continue;
    // The band is copied even when it is unset, but the value only with a real band, so an unrated
    // row shows no number.
    row.personal_rating_band = result_ratings[i].band;
    if (result_ratings[i].band != NO_RATING_BAND) row.personal_rating = result_ratings[i].value;
  }
}

}  // namespace quillhaven::task::replay_parser
