#pragma once
// The model of one battle that the battle-detail views of the replay inspector draw: one row per player, the
// post-battle results, the results-table column order, the battle's time, outcome and version, and the
// handles and icons the views need.

#include "krev_battle_world/report/battle_report.hpp"
#include "krev_battle_world/types.hpp"
#include "krev_core/game_version.hpp"
#include "krev_core/instant.hpp"
#include "krev_replay_insights/battle_report/results_report.hpp"
#include "krev_replay_insights/expected_values/expected_values.hpp"
#include "quillhaven/data/game_data/build_data.hpp"
#include "quillhaven/task/report_rows/icon_cache.hpp"
#include "quillhaven_config/settings/types.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace krev_replay_insights::fire_chance {
struct FireChanceAnalysis;
}

namespace quillhaven::task::replay_parser {

class Replay;

using krev_battle_world::report::JsonValue;
using krev_replay_insights::battle_report::BattleResultsReport;
using krev_replay_insights::battle_report::PlayerResultRow;
using krev_replay_insights::expected_values::ExpectedValuesData;
using krev_replay_insights::expected_values::NO_RATING_BAND;

// The results-table columns, in id order, with their header keys. The X-macro keeps ids and keys in step.
#define QH_RESULTS_COLUMNS(X)                               \
  X(Actions, "ui.replay.column.actions")                    \
  X(PlayerName, "ui.replay.column.player_name")             \
  X(ShipName, "ui.replay.column.ship_name")                 \
  X(Skills, "ui.replay.column.skills")                      \
  X(PersonalRating, "ui.replay.column.personal_rating")     \
  X(BaseXp, "ui.replay.column.base_xp")                     \
  X(RawXp, "ui.replay.column.raw_xp")                       \
  X(Kills, "ui.replay.column.kills")                        \
  X(ObservedDamage, "ui.replay.column.observed_damage")     \
  X(ActualDamage, "ui.replay.column.actual_damage")         \
  X(ReceivedDamage, "ui.replay.column.received_damage")     \
  X(SpottingDamage, "ui.replay.column.spotting_damage")     \
  X(PotentialDamage, "ui.replay.column.potential_damage")   \
  X(Hits, "ui.replay.column.hits")                          \
  X(Heals, "ui.replay.column.heals")                        \
  X(DistanceTraveled, "ui.replay.column.distance_traveled") \
  X(TimeLived, "ui.replay.column.time_lived")

enum class ResultsColumn : std::uint8_t {
#define QH_COLUMN_ENUM(name, key) name,
  QH_RESULTS_COLUMNS(QH_COLUMN_ENUM)
#undef QH_COLUMN_ENUM
};

inline constexpr std::array<std::string_view, 17> kResultsColumnKeys = {
#define QH_COLUMN_KEY(name, key) key,
    QH_RESULTS_COLUMNS(QH_COLUMN_KEY)
#undef QH_COLUMN_KEY
};
static_assert(kResultsColumnKeys.size() == static_cast<std::size_t>(ResultsColumn::TimeLived) + 1);

// The header key of a column id; empty for an id outside the table.
std::string_view results_column_key(std::uint8_t id);

// The order a new report starts with.
inline constexpr std::array<std::uint8_t, 17> kInitialColumnOrder = {0,  1,  2,  4,  5,  6,  7,  8, 9,
                                                                     13, 14, 10, 12, 11, 16, 15, 3};

// A hover breakdown: aligned lines, shown as one block in the monospace font at size 12.
struct TooltipText {
  std::string text;
  friend bool operator==(const TooltipText&, const TooltipText&) = default;
};

// The nine hit counts that have fields of their own: main AP, SAP, HE, secondary HE, SAP, manual secondary
// AP, HE, SAP, torpedoes.
using HitDetails = std::array<std::optional<std::uint64_t>, 9>;

// One row of the results table, ready for display: numbers for sorting, their texts and hover breakdowns,
// built once per opened battle (results_rows::build_player_row) so that a frame only lays texts out.
struct PlayerRow {
  krev_battle_world::SharedPlayer player;  // the roster entry
  std::string player_name;                 // the shown name
  std::string ship_name;
  std::string ship_class_name;  // the species, translated
  std::optional<dovuzeruro::game_params::Species> species;
  data::game_data::SharedIconFile ship_class_icon;  // null when no table has one
  std::optional<std::string> row_prefix_text;  // "(A)" inside a division
  std::optional<std::string> clan_tag;
  std::uint32_t clan_color = 0;  // 0xRRGGBB as the battle carried it
  std::uint8_t relation = 0;     // 0 the recording player, 1 ally, 2 enemy, 3 division mate
  double personal_rating = 0;
  std::uint8_t personal_rating_band = NO_RATING_BAND;

  std::optional<std::int64_t> base_xp, raw_xp;
  std::optional<std::uint64_t> damage, hits, spotting_damage, potential_damage;
  std::optional<std::array<std::uint64_t, 3>> potential_parts;  // artillery, torpedoes, planes
  std::optional<std::uint64_t> time_lived_secs, received_damage;
  std::optional<std::uint64_t> fires, floods, citadels, crits;
  std::optional<double> distance_traveled;
  std::optional<std::uint64_t> kills;
  std::uint64_t observed_damage = 0, observed_kills = 0;
  std::optional<std::uint32_t> heals;

  std::optional<krev_replay_insights::battle_report::NamedDamage> damage_details;
  HitDetails hits_details{};
  krev_replay_insights::battle_report::NamedDamage received_details{};

  std::optional<std::string> base_xp_text, raw_xp_text;
  std::optional<std::string> damage_text, hits_text, spotting_damage_text, potential_damage_text, received_damage_text;
  std::string observed_damage_text;
  std::optional<std::string> time_lived_text;  // "1:05"
  std::optional<TooltipText> damage_tooltip, hits_tooltip, spotting_tooltip, potential_tooltip, received_tooltip;

  std::string skills_summary_text;
  std::uint8_t remark_level = 0;  // 0..3
  std::optional<std::string> skill_warning_text;
  std::uint64_t skill_points_allocated = 0, num_skills = 0, highest_tier_skill = 0, num_tier_1_skills = 0;

  std::vector<krev_replay_insights::battle_report::AchievementEntry> achievements;
  std::vector<krev_replay_insights::battle_report::ConsumableUsage> consumables;
  std::map<std::string, krev_replay_insights::battle_report::RibbonCount, std::less<>> ribbons;  // by key
  std::optional<std::map<std::int64_t, krev_replay_insights::battle_report::InteractionRecord>> damage_interactions;
  std::optional<krev_replay_insights::battle_report::PlayerBuildDisplay> build;
  // The recording player's row only.
  std::shared_ptr<const krev_replay_insights::fire_chance::FireChanceAnalysis> fire_chance;

  bool is_test_ship = false;
  bool name_marked = false;
  // On the recording player's row: the user's choice to hide their own test-ship values.
  bool values_hidden = false;
  bool has_build_info = false;

  // 0 the recording player, 1 ally (division mates too), 2 enemy.
  std::uint8_t side_relation() const { return relation == 3 ? 1 : relation; }
};

// What the row builder gets for one player.
struct PlayerRowInput {
  const krev_battle_world::SharedPlayer& player;
  const PlayerResultRow& result;
  std::optional<std::uint32_t> self_division;  // both absent without a recording player's record
  std::optional<std::int64_t> self_player_id;
  const data::game_data::SharedBuildData& build_data;
  std::string_view locale;
  const krev_battle_world::report::BattleReport& report;
  const krev_replay_insights::fire_chance::FireChanceAnalysis* fire_chance;  // null when none
};

// The row builder used until the results table brings its own: names, clan, ship and relation (a player
// other than the recording one who shares its division is a division mate).
PlayerRow basic_player_row(const PlayerRowInput& input);

// Icons by name (raw image bytes), for ships, nation flags and silhouettes.
using IconMap = std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>, std::less<>>;

// What building and filling a display report needs of the game data session.
class DisplayReportSession {
 public:
  virtual ~DisplayReportSession() = default;
  // The game data of a build, found among the loaded ones or loaded; may block for a whole load.
  virtual std::optional<data::game_data::SharedBuildData> resolve(const krev_core::GameVersion& version) const = 0;
  // The configured game-data cache folder, resolved; none without an application-data folder.
  virtual std::optional<std::filesystem::path> game_data_dir() const = 0;
  virtual bool debug_mode() const = 0;
  // The expected values, read under their record's read lock; null until they are loaded.
  virtual std::shared_ptr<const ExpectedValuesData> expected_values() const = 0;
  virtual IconMap ship_icons() const { return {}; }
  virtual IconMap nation_flag_icons() const { return {}; }
  virtual IconMap silhouette_icons() const { return {}; }
  // Handles of the session that the views keep with the report.
  virtual std::array<std::shared_ptr<const void>, 3> view_handles() const { return {}; }
  virtual PlayerRow build_player_row(const PlayerRowInput& input) const { return basic_player_row(input); }
  // The fire-chance data of the battle, cached in `cache_folder` when given.
  virtual std::shared_ptr<const krev_replay_insights::fire_chance::FireChanceAnalysis> fire_chance(
      const krev_battle_world::report::BattleReport& report, const data::game_data::SharedBuildData& build_data,
      std::uint32_t build, const std::optional<std::filesystem::path>& cache_folder) const;
};

// What the results table keeps between frames: the selected row, the rows opened at least once (false once
// closed again), the tallest cell measured per row since its last toggle, and each row's opening animation.
struct ResultsTableState {
  struct Selection {
    std::uint64_t row = 0;
    bool highlighted = false;
  };
  std::optional<Selection> selection;
  std::map<std::uint64_t, bool> expanded_rows;
  std::map<std::uint64_t, float> row_heights;
  std::map<std::uint64_t, float> row_animation;  // 0 closed to 1 open, linear in time
  // The widest detail section of an open row per column kind, measured while the last frame drew; its column
  // is widened to it, so the section shows whole.
  std::map<std::uint8_t, float> detail_widths;
};

struct BattleDisplayReport {
  std::vector<PlayerRow> player_rows;
  BattleResultsReport results;
  // Per record of `results.players`: its personal rating; band NO_RATING_BAND until one is computed.
  std::vector<krev_replay_insights::expected_values::PersonalRating> result_ratings;
  std::vector<std::uint8_t> column_order;
  std::optional<JsonValue> named_results;
  std::uint8_t view_flag = 2;
  data::game_data::SharedBuildData build_data;
  // The icon files of the per-player sections, read from `build_data`'s files at most once per report.
  report_rows::SharedIconCache icon_cache;
  std::shared_ptr<const void> session_handle_a, session_handle_b, session_handle_c;
  IconMap nation_flag_icons;
  IconMap silhouette_icons;
  krev_core::Instant timestamp{};
  krev_core::GameVersion game_version{};
  krev_battle_world::SharedPlayer self_player;  // null for a spectator's replay
  std::uint64_t report_id = 0;
  std::map<std::string, std::string> ordered_map_a, ordered_map_b;
  bool lookup_flag = false;
  std::unordered_map<std::string, std::string> lookup_cache;
  std::uint8_t outcome = krev_battle_world::report::kAbsentOutcome;  // 0 victory, 1 defeat, 2 draw
  std::uint8_t winner_team = krev_battle_world::report::kAbsentOutcome;
  bool initial_sort_done = false;
  bool debug_mode = false;
  bool has_other_perspectives = false;
  ResultsTableState table;

  // Builds the report of a parsed battle; fails with "no game metadata?" or "failed to parse replay
  // timestamp". Takes the build data's and its constants' read locks for the duration.
  [[nodiscard]] static std::expected<BattleDisplayReport, std::string> build(
      const Replay& replay, const krev_battle_world::report::BattleReport& report,
      const data::game_data::SharedBuildData& build_data, const DisplayReportSession& session,
      bool has_other_perspectives);

  // Only the battle's time, version, results and a rating slot per result record, as build() makes them: no
  // rows, icons, named results or fire chances. Enough for the replay index; fails as build() does.
  [[nodiscard]] static std::expected<BattleDisplayReport, std::string> build_results(
      const Replay& replay, const krev_battle_world::report::BattleReport& report,
      const data::game_data::SharedBuildData& build_data);

  // The always-shown columns and the optional ones the replay settings switch on, in id order.
  void sync_column_order(const quillhaven_config::settings::ReplaySettings& settings);

  // Rates every result record that has no band yet and server damage, then copies bands into the rows that
  // have none. Bands already set are never recomputed. A record counts a win only when its side won.
  void fill_personal_ratings(const ExpectedValuesData& expected);

  // The recording player's outcome byte: the results' own, else the battle world's (255 unknown).
  std::uint8_t recording_outcome() const;
};

}  // namespace quillhaven::task::replay_parser
