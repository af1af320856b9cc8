#pragma once
// The battle view's second line: who recorded the battle, its type, the game version, scenario and map, and
// how much damage each side dealt.

#include "quillhaven/task/replay_parser/display_report.hpp"
#include "quillhaven/ui/inspector/report_texts/labels.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::ui::inspector::results_table {

// One text run of the line; a run without colour takes the weak text colour.
struct SummaryRun {
  std::string text;
  std::optional<report_texts::Rgba> colour;
  friend bool operator==(const SummaryRun&, const SummaryRun&) = default;
};

struct TeamDamage {
  std::uint64_t allies = 0;
  std::uint64_t enemies = 0;
};
// The recording player's side (relations 0 and 1) and the other side. Rows whose values are withheld count
// for neither, so the totals never give a withheld value away.
TeamDamage team_damage(const task::replay_parser::BattleDisplayReport& report);

// The five runs of the team damage label: title, allies, " : ", enemies, " (total)".
std::vector<SummaryRun> team_damage_runs(const TeamDamage& damage, std::optional<std::string_view> locale, bool dark,
                                         std::string_view title);

// The labels before the damage label: clan tag, name, then "·" and type, version, scenario and map, then a
// last "·". Each entry is one label.
struct SummaryInputs {
  std::string player_name;
  std::string clan_tag;     // empty without a clan
  std::string battle_type;  // already translated
  krev_core::GameVersion version;
  std::string scenario;
  std::string map;
};
std::vector<std::string> summary_labels(const SummaryInputs& inputs);

// The battle type's game name translated through the build's texts ("IDS_" + upper case), else the name.
using GameText = std::function<std::string(std::string_view name)>;
SummaryInputs summary_inputs(const krev_battle_world::report::BattleReport& report, const GameText& game_text);

// Draws the line into the current row.
void show_battle_summary(const krev_battle_world::report::BattleReport& report,
                         const task::replay_parser::BattleDisplayReport* display, const GameText& game_text,
                         std::optional<std::string_view> locale, std::string_view team_damage_title);

}  // namespace quillhaven::ui::inspector::results_table
