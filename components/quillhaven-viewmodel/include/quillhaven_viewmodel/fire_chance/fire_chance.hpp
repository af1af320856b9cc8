#pragma once
// The "Effective Fire Chance" section of the replay inspector: the summary, formula, tally and per-ship
// texts of the recording player's HE fire, and the whole breakdown as clipboard text. Every text is in
// the current UI language.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "krev_replay_insights/fire_chance/analysis.hpp"

namespace quillhaven_viewmodel::fire_chance {

// The analysis as the replay insights hand it over; only read here.
using krev_replay_insights::fire_chance::FireChanceAnalysis;
using krev_replay_insights::fire_chance::TargetFireTally;
using BurnFactor = krev_replay_insights::fire_chance::FormulaStep;
using HitExclusion = krev_replay_insights::fire_chance::FireExclusion;
using UnattributedReason = krev_replay_insights::fire_chance::UnattributedFireReason;

// One labelled count; level 0 is a top row, 1 and 2 rows under it.
struct TallyRow {
  std::string label;
  std::uint32_t level = 0;
  std::uint32_t count = 0;
  friend bool operator==(const TallyRow&, const TallyRow&) = default;
};

// The hit counts of the whole analysis or of one target.
struct HitCounts {
  std::uint32_t he_hits = 0;
  std::uint32_t eligible_hits = 0;
  std::uint32_t not_applicable = 0;
  const std::map<std::uint8_t, std::uint32_t>* exclusions = nullptr;  // by HitExclusion code
};
HitCounts hit_counts(const FireChanceAnalysis& analysis);
HitCounts hit_counts(const TargetFireTally& target);

using ShipNameResolver = std::function<std::string(const TargetFireTally&)>;
using SourceResolver = std::function<std::string(std::string_view source)>;

std::string exclusion_text(HitExclusion reason);
std::string unattributed_text(UnattributedReason reason);

std::string fires_count_text(std::uint32_t fires);
std::string eligible_hits_text(std::uint32_t hits);
std::string fire_count_summary(std::uint32_t fires, std::uint32_t hits);
std::string fire_target_ships_text(const FireChanceAnalysis& analysis);
std::string fire_summary_line(const FireChanceAnalysis& analysis);
std::optional<std::string> expected_fires_text(const FireChanceAnalysis& analysis);
std::vector<std::string> fire_summary_lines(const FireChanceAnalysis& analysis);
std::optional<std::string> fire_no_target_text(const FireChanceAnalysis& analysis);
// Largest eligible_hits first; ties keep the input order.
std::vector<const TargetFireTally*> fire_targets_by_eligible_hits(const FireChanceAnalysis& analysis);
std::string fire_target_line(const TargetFireTally& target, const ShipNameResolver& ship_name);
std::vector<TallyRow> fire_hit_rows(const HitCounts& counts, std::vector<TallyRow> leading_rows);
std::vector<TallyRow> fire_tally_rows(const FireChanceAnalysis& analysis);
std::vector<TallyRow> fire_ribbon_rows(const FireChanceAnalysis& analysis);
// Counts right-aligned per level, two spaces of indent per level, after `prefix`.
std::vector<std::string> tally_lines(const std::vector<TallyRow>& rows, std::string_view prefix);
std::vector<std::string> fire_tally_lines(const FireChanceAnalysis& analysis);
std::vector<std::string> fire_per_ship_lines(const FireChanceAnalysis& analysis, const ShipNameResolver& ship_name);
std::vector<std::string> fire_formula_lines(const FireChanceAnalysis& analysis, const SourceResolver& source_name);
std::string fire_breakdown_text(const FireChanceAnalysis& analysis, const SourceResolver& source_name,
                                const ShipNameResolver& ship_name);
std::string fire_chance_copy_text(const FireChanceAnalysis& analysis, const SourceResolver& source_name,
                                  const ShipNameResolver& ship_name);

}  // namespace quillhaven_viewmodel::fire_chance
