/*
 * Joins the players and facts of a battle report with the figures of the post-battle results JSON.
 * Those results may hold positional arrays, and the constants document tells which index holds
 * which field; name_tables reads its lists once, so that player entries can be read in place. Once
 * all rows are built, cross_fill_interactions derives what each player received from what the
 * others dealt, so it cannot run row by row. Separately, name_battle_result_fields rewrites a
 * results document with named members, and outcome_from_results reads the winner from such a
 * document.
 */
#include "krev_replay_insights/battle_report/results_report.hpp"

#include <charconv>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "json_figures.hpp"
#include "results_document.hpp"
#include "krev_replay_insights/replay_time/replay_time.hpp"
#include "krev_replays/analyzer/replay_player.hpp"

namespace krev_replay_insights::battle_report {

namespace {

// Sticks at the largest 64-bit value instead of wrapping. The test subtracts from the maximum
// because a + b could itself wrap before being compared.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The caller must rule out a total of 0, which would give infinity or NaN; 50 of 200 gives 25.0.
double percentage(std::uint64_t amount, std::uint64_t total) {
  return static_cast<double>(amount) / static_cast<double>(total) * 100.0;
}

// Null covers both a value that is not an object and an absent key. The pointer borrows from the
// object.
const JsonValue* member(const JsonValue& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// One reference token of a JSON pointer: an object's member, or an array's element by its decimal index.
const JsonValue* pointer_step(const JsonValue& value, std::string_view token) {
  if (value.is_object()) return member(value, token);
  if (!value.is_array() || token.empty() || (token.size() > 1 && token.front() == '0')) return nullptr;
  std::size_t index = 0;
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), index);
  // from_chars stops at the first character it cannot use, so the end is compared too: "12x" reads
  // as 12 but leaves the x over. A minus sign or an overflow shows up as an error code.
  if (ec != std::errc{} || end != token.data() + token.size() || index >= value.size()) return nullptr;
  return &value[index];
}

// Appends without the ordered object's linear search for an existing key; for keys known to be new.
void append_member(JsonValue& object, const std::string& key, JsonValue value) {
  object.get_ref<JsonValue::object_t&>().emplace_back(key, std::move(value));
}

// Copying and reading a JSON value recurses once per level, so results nested deeper than the game ever
// sends are refused.
constexpr std::size_t kMaxResultsDepth = 64;


// The attacker's record about the target; records stay in place while other rows' maps grow.
using ReceivedNote = const InteractionRecord*;

bool has_interactions(const PlayerResultRow& row) {
  return row.server_results && !row.server_results->interactions.empty();
}

}  // namespace

namespace {

// As zip_named_fields; each value is taken at most once, so it is moved rather than copied.
JsonValue zip_moving(const JsonValue& names, JsonValue& values) {
  // Pairs by position up to the shorter list; a name that is not a string drops its value. A
  // repeated name keeps its first place with its last value: names [a, b, a] over [1, 2, 3] give a
  // = 3, then b = 2.
  JsonValue out = JsonValue::object();
  if (!names.is_array() || !values.is_array()) return out;
  std::unordered_map<std::string_view, std::size_t> seen;
  const std::size_t count = std::min(names.size(), values.size());
  auto& members = out.get_ref<JsonValue::object_t&>();
  members.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (!names[i].is_string()) continue;
    const auto& name = names[i].get_ref<const std::string&>();
    if (const auto it = seen.find(name); it != seen.end()) {
      (members.begin() + static_cast<std::ptrdiff_t>(it->second))->second = std::move(values[i]);
      continue;
    }
    seen.emplace(name, members.size());
    members.emplace_back(name, std::move(values[i]));
  }
  return out;
}

}  // namespace

JsonValue zip_named_fields(const JsonValue& names, const JsonValue& values) {
  // zip_moving takes the values out of what it reads, so the const input is copied whole first.
  JsonValue copy = values;
  return zip_moving(names, copy);
}

// Turns the positional parts of the results into objects with named members and returns the rest
// as it came. A table that is absent from the constants, or of the wrong type, leaves its part
// positional.
JsonValue name_battle_result_fields(JsonValue results, const JsonValue& constants) {
  if (!results.is_object()) return results;
  const JsonValue* common_names = member(constants, "COMMON_RESULTS");
  if (common_names != nullptr && common_names->is_array()) {
    const auto it = results.find("commonList");
    if (it != results.end() && it->is_array()) *it = zip_moving(*common_names, *it);
  }
  const JsonValue* indices = member(constants, "CLIENT_PUBLIC_RESULTS_INDICES");
  if (indices != nullptr && !indices->is_object()) indices = nullptr;
  const JsonValue* interaction_names = member(constants, "CLIENT_VEH_INTERACTION_DETAILS");
  if (interaction_names != nullptr && !interaction_names->is_array()) interaction_names = nullptr;

  const auto info = results.find("playersPublicInfo");
  if (info == results.end() || !info->is_object() || indices == nullptr) return results;
  // The positions the table names, once; a position named twice is copied for all but its last name.
  std::vector<std::pair<const std::string*, std::uint64_t>> positions;
  positions.reserve(indices->size());
  for (auto it = indices->begin(); it != indices->end(); ++it) {
    if (const auto index = detail::counter_of(&it.value())) positions.emplace_back(&it.key(), *index);
  }
  // Later entries overwrite earlier ones, leaving the last user of each index. With a and b both
  // at index 3, a gets a copy and b takes the value itself; moving it for a would leave b with
  // null.
  std::unordered_map<std::uint64_t, std::size_t> last_use;
  for (std::size_t i = 0; i < positions.size(); ++i) last_use[positions[i].second] = i;

  for (auto& [account, entry] : info->items()) {
    if (!entry.is_array()) continue;
    JsonValue named = JsonValue::object();
    named.get_ref<JsonValue::object_t&>().reserve(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
      const auto [name, index] = positions[i];
      // An entry shorter than the table simply lacks the fields beyond its end.
      if (index >= entry.size()) continue;
      JsonValue& value = entry[static_cast<std::size_t>(index)];
      if (last_use[index] == i) {
        append_member(named, *name, std::move(value));
      } else {
        append_member(named, *name, value);
      }
    }
    if (interaction_names != nullptr) {
      const auto interactions = named.find("interactions");
      if (interactions != named.end() && interactions->is_object()) {
        for (auto& [other, record] : interactions->items()) {
          if (record.is_array()) record = zip_moving(*interaction_names, record);
        }
      }
    }
    entry = std::move(named);
  }
  return results;
}

namespace {

// A winner equal to the player's team is a victory; of the others, a negative one is a draw and
// the rest are defeats. The second part is the winner's low 8 bits, so -1 becomes 255 and 257
// becomes 1.
std::optional<std::pair<BattleOutcome, std::uint8_t>> outcome_of(const JsonValue* winner_team,
                                                                 std::int64_t self_team) {
  const auto winner = detail::signed_of(winner_team);
  if (!winner) return std::nullopt;
  const auto low_byte = static_cast<std::uint8_t>(static_cast<std::uint64_t>(*winner) & 0xFF);
  if (*winner == self_team) return std::pair{BattleOutcome::Victory, low_byte};
  return std::pair{*winner < 0 ? BattleOutcome::Draw : BattleOutcome::Defeat, low_byte};
}

// The constants' name tables, read once per report. The positional records are read through them in
// place, which is what naming them would give without building the named document.
struct NameTables {
  const JsonValue* common_names = nullptr;  // an array
  std::optional<detail::PositionTable> public_fields;
  std::optional<detail::InteractionLayout> interactions;
};

// A list that is absent or of the wrong type leaves its table unset. common_names points into the
// constants, which must outlive the tables.
NameTables name_tables(const JsonValue& constants) {
  NameTables out;
  if (const JsonValue* names = member(constants, "COMMON_RESULTS"); names != nullptr && names->is_array()) {
    out.common_names = names;
  }
  if (const JsonValue* indices = member(constants, "CLIENT_PUBLIC_RESULTS_INDICES");
      indices != nullptr && indices->is_object()) {
    out.public_fields.emplace();
    for (auto it = indices->begin(); it != indices->end(); ++it) {
      if (const auto index = detail::counter_of(&it.value())) out.public_fields->add(it.key(), *index);
    }
    out.public_fields->seal();
  }
  if (const JsonValue* names = member(constants, "CLIENT_VEH_INTERACTION_DETAILS");
      names != nullptr && names->is_array()) {
    out.interactions = detail::interaction_layout(*names);
  }
  return out;
}

// "winner_team_id" of the common results: by name, or at the last position the names give it.
const JsonValue* winner_team_member(const JsonValue& results, const NameTables& tables) {
  const JsonValue* common = member(results, "commonList");
  if (common == nullptr) return nullptr;
  if (!common->is_array() || tables.common_names == nullptr) return member(*common, "winner_team_id");
  const JsonValue* found = nullptr;
  const std::size_t count = std::min(tables.common_names->size(), common->size());
  // The loop runs on after a match, so a repeated name yields its last position, the same value
  // zip_moving would leave under it.
  for (std::size_t i = 0; i < count; ++i) {
    const JsonValue& name = (*tables.common_names)[i];
    if (name.is_string() && name.get_ref<const std::string&>() == "winner_team_id") found = &(*common)[i];
  }
  return found;
}

// The player's results entry and how to read it.
std::optional<detail::ResultsEntry> results_entry(const JsonValue& results, const NameTables& tables,
                                                  std::int64_t account_id) {
  const JsonValue* info = member(results, "playersPublicInfo");
  const JsonValue* entry = info == nullptr ? nullptr : pointer_step(*info, std::to_string(account_id));
  if (entry == nullptr) return std::nullopt;
  // Positional reading needs an array entry held in an object, and a table of positions; anything
  // else is read without a table.
  if (info->is_object() && entry->is_array() && tables.public_fields) {
    // The result points into tables, so they must stay alive for as long as the entry is used.
    return detail::ResultsEntry{detail::FigureReader(*entry, *tables.public_fields),
                                tables.interactions ? &*tables.interactions : nullptr};
  }
  return detail::ResultsEntry{detail::FigureReader(*entry), nullptr};
}

}  // namespace

std::optional<std::pair<BattleOutcome, std::uint8_t>> outcome_from_results(const JsonValue& named_results,
                                                                           std::int64_t self_team) {
  // Expects commonList to be named already: while it is still an array, member finds nothing in
  // it.
  const JsonValue* common = member(named_results, "commonList");
  return common == nullptr ? std::nullopt : outcome_of(member(*common, "winner_team_id"), self_team);
}

// The order of the four passes matters: collect what was dealt, write it as received, sum per
// player, then derive shares of those sums. Summing earlier would miss the damage written in the
// second pass.
void cross_fill_interactions(std::vector<PlayerResultRow>& rows) {
  // What each target received, by target and then attacker account id.
  std::unordered_map<std::int64_t, std::map<std::int64_t, ReceivedNote>> notes;
  for (const PlayerResultRow& target : rows) {
    for (const PlayerResultRow& attacker : rows) {
      if (attacker.account_id == target.account_id || !has_interactions(attacker)) continue;
      const auto& records = attacker.server_results->interactions;
      const auto it = records.find(target.account_id);
      if (it == records.end() || it->second.damage_dealt == 0) continue;
      notes[target.account_id].insert_or_assign(attacker.account_id, &it->second);
    }
  }

  // This pass writes only the received side of records and reads only the dealt side through the
  // notes, so the order of the rows does not change the shares.
  for (PlayerResultRow& target : rows) {
    auto node = notes.extract(target.account_id);
    if (node.empty() || !target.server_results) continue;
    std::uint64_t total = 0;
    // The total is needed before any share: 300 and 100 received from two players make 400, hence
    // 75.0 and 25.0.
    for (const auto& [attacker, note] : node.mapped()) total = saturating_add(total, note->damage_dealt);
    for (const auto& [attacker, note] : node.mapped()) {
      // operator[] adds a record when the target holds none about this player, so damage taken
      // without hitting back is still listed.
      InteractionRecord& record = target.server_results->interactions[attacker];
      record.received = note->dealt;
      record.damage_received = note->damage_dealt;
      record.damage_received_by_type = note->damage_dealt_by_type;
      if (total != 0) record.damage_received_percentage = percentage(record.damage_received, total);
    }
  }

  struct Totals {
    std::uint64_t damage = 0;
    std::uint64_t received = 0;
  };
  std::unordered_map<std::int64_t, Totals> totals;
  for (const PlayerResultRow& row : rows) {
    Totals t;
    if (row.server_results) {
      t.damage = row.server_results->damage.value_or(0);
      for (const auto& [other, record] : row.server_results->interactions) {
        t.received = saturating_add(t.received, record.damage_received);
      }
    }
    totals[row.account_id] = t;
  }
  // The inverse shares use the other player's totals as the base: 300 dealt to someone who
  // received 1200 in all is 25.0, and 300 received from someone whose damage is 1500 is 20.0. A
  // zero on either side leaves the field as it was.
  for (PlayerResultRow& row : rows) {
    if (!row.server_results) continue;
    for (auto& [other, record] : row.server_results->interactions) {
      const auto it = totals.find(other);
      if (it == totals.end()) continue;
      if (it->second.received != 0 && record.damage_dealt != 0) {
        record.damage_dealt_inverse_percentage = percentage(record.damage_dealt, it->second.received);
      }
      if (it->second.damage != 0 && record.damage_received != 0) {
        record.damage_received_inverse_percentage = percentage(record.damage_received, it->second.damage);
      }
    }
  }
}

// Fails only when the date text cannot be parsed. Absent or unreadable results still give a
// report: its rows are built without a results entry, and outcome and winner_team are left
// unassigned.
std::expected<BattleResultsReport, ResultsReportError> battle_results_report(const BattleReport& report,
                                                                            std::string_view date_time,
                                                                            GameData data,
                                                                            const JsonValue& constants) {
  const auto timestamp = replay_time::parse_replay_datetime(date_time);
  if (!timestamp) return std::unexpected(ResultsReportError{});

  std::optional<JsonValue> results;
  // The depth is checked while parsing rather than in a pass of its own over the text.
  if (report.battle_results) results = detail::parse_ordered(*report.battle_results, kMaxResultsDepth);
  const NameTables tables = name_tables(constants);

  BattleResultsReport out;
  out.players.reserve(report.players.size());
  for (const auto& player : report.players) {
    if (!player) continue;
    std::optional<detail::ResultsEntry> entry;
    if (results) entry = results_entry(*results, tables, player->initial_state().db_id);
    out.players.push_back(detail::player_result_row(*player, report, data, entry ? &*entry : nullptr));
  }
  cross_fill_interactions(out.players);

  if (results && report.self_player) {
    if (auto result = outcome_of(winner_team_member(*results, tables), report.self_player->initial_state().team_id)) {
      out.outcome = result->first;
      out.winner_team = result->second;
    }
  }

  out.map_name = report.map_name;
  out.scenario_name = report.scenario_name;
  out.game_type = std::string(report.game_type.name());
  out.match_group = report.match_group;
  out.played_duration = report.played_duration;
  out.extra_duration = report.extra_duration;
  out.game_version = report.game_version;
  out.timestamp = *timestamp;
  out.max_duration = report.max_duration;
  // These two keep the battle report's own verdict apart from outcome and winner_team, which come
  // from the results.
  out.report_outcome = report.outcome;
  out.report_winner_team = report.winner_team;
  return out;
}

std::expected<BattleResultsReport, ResultsReportError> battle_results_report(const BattleReport& report,
                                                                            std::string_view date_time,
                                                                            GameData data,
                                                                            const GameConstantsSource& constants) {
  const auto document = constants.constants_for(report.game_version);
  // With no constants for the game version, an empty object leaves all name tables unset, and the
  // report is still built.
  static const JsonValue kNone = JsonValue::object();
  return battle_results_report(report, date_time, data, document ? *document : kNone);
}

}  // namespace krev_replay_insights::battle_report
