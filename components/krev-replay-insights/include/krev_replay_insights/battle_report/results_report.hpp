#pragma once
// The results table of one battle: the match's figures, the outcome as the post-battle results state it,
// and one row per player with a per-opponent breakdown of damage dealt and received.
//
// The post-battle results send their records by position. Each build's versioned constants document names
// the positions; the report applies those names before it reads anything.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "krev_core/instant.hpp"
#include "krev_replay_insights/battle_report/result_row.hpp"

namespace krev_replay_insights::battle_report {

using krev_battle_world::report::BattleOutcome;

// Where the versioned constants document of a game build comes from.
class GameConstantsSource {
 public:
  virtual ~GameConstantsSource() = default;
  // The document of `version`, or null when there is none; the report then leaves the results unnamed.
  virtual std::shared_ptr<const JsonValue> constants_for(const krev_core::GameVersion& version) const = 0;
};

struct BattleResultsReport {
  std::string map_name;
  std::string scenario_name;
  std::string game_type;
  std::string match_group;
  std::optional<float> played_duration;
  std::optional<float> extra_duration;
  krev_core::GameVersion game_version{};
  krev_core::Instant timestamp{};
  std::int32_t max_duration = 0;
  std::optional<BattleOutcome> report_outcome;  // as the battle world saw it
  std::uint8_t report_winner_team = krev_battle_world::report::kAbsentOutcome;
  std::optional<BattleOutcome> outcome;  // as the post-battle results state it
  std::uint8_t winner_team = krev_battle_world::report::kAbsentOutcome;  // read only with `outcome`
  std::vector<PlayerResultRow> players;
};

struct ResultsReportError {
  enum class Kind : std::uint8_t { BadTimestamp };
  Kind kind = Kind::BadTimestamp;
  std::string to_string() const { return "failed to parse replay timestamp"; }
};

// `date_time` is the replay metadata's dateTime; callers check that it parses first, and a text that does
// not gives an error.
[[nodiscard]] std::expected<BattleResultsReport, ResultsReportError> battle_results_report(const BattleReport& report,
                                                                                          std::string_view date_time,
                                                                                          GameData data,
                                                                                          const JsonValue& constants);
[[nodiscard]] std::expected<BattleResultsReport, ResultsReportError> battle_results_report(
    const BattleReport& report, std::string_view date_time, GameData data, const GameConstantsSource& constants);

// Replaces the positional "commonList", the positional entries of "playersPublicInfo" and their
// positional "interactions" by objects, as far as `constants` holds their name tables.
JsonValue name_battle_result_fields(JsonValue results, const JsonValue& constants);

// Name i -> value i for the names that are texts and have a value; a repeated name keeps the later value.
JsonValue zip_named_fields(const JsonValue& names, const JsonValue& values);

// The outcome for `self_team` stated by named results (their "/commonList/winner_team_id"), with the
// winner team's low byte.
std::optional<std::pair<BattleOutcome, std::uint8_t>> outcome_from_results(const JsonValue& named_results,
                                                                           std::int64_t self_team);

// Completes the received side and the percentages of every row's interaction records.
void cross_fill_interactions(std::vector<PlayerResultRow>& rows);

}  // namespace krev_replay_insights::battle_report
