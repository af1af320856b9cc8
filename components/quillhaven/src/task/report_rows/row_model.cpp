/*
 * Turns one player's battle result into the row that the report shows, with numbers, grouped
 * texts, tooltips and icons. build_player_row copies the plain fields, takes server results where
 * they exist and falls back to observed figures for some columns. Callbacks and icons come in
 * through RowBuildPorts, which report_row_ports fills for a battle report. The row also keeps the
 * raw skill figures, so refresh_skill_remarks can later rebuild its skill texts without the
 * original result.
 */
#include "quillhaven/task/report_rows/row_model.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "krev_battle_world/report/battle_report.hpp"
#include "krev_replay_insights/fire_chance/analysis.hpp"
#include "quillhaven/task/report_rows/damage_texts.hpp"
#include "quillhaven/task/report_rows/skill_remarks.hpp"
#include "quillhaven_viewmodel/breakdown/breakdown.hpp"
#include "quillhaven_viewmodel/formatting/grouping.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <string>

namespace quillhaven::task::report_rows {
namespace {

namespace br = krev_replay_insights::battle_report;
namespace gp = dovuzeruro::game_params;
using quillhaven_viewmodel::format_grouped_integer;
using quillhaven_viewmodel::format_grouped_signed;
using quillhaven_viewmodel::GroupingPolicy;
using quillhaven_viewmodel::breakdown::BreakdownRow;

// Breakdown numbers are grouped with a fixed tag whatever the interface language.
const GroupingPolicy& breakdown_grouping() {
  static const GroupingPolicy policy = quillhaven_viewmodel::grouping_policy_for("en-US");
  return policy;
}

// Relation 0 is the player's own row and stays 0. A row in the same division becomes 3 whatever
// its relation was, 1 stays 1, and the remaining values become 2.
std::uint8_t display_relation(const PlayerRowInput& input) {
  const auto& result = input.result;
  if (result.relation == 0) return 0;
  // Both the own division and the own account id must be known; without the id no row is marked 3,
  // even if the divisions match.
  if (input.self_division && input.self_player_id && *input.self_player_id != result.account_id && result.division_id &&
      *result.division_id == *input.self_division) {
    return 3;
  }
  return result.relation == 1 ? 1 : 2;
}

// Without a species the row gets neither class name nor icon. With one, input.build_data is
// dereferenced, so the caller must supply it.
void fill_ship_class(PlayerRow& row, const PlayerRowInput& input, const RowBuildPorts& ports) {
  row.species = input.result.species;
  if (!row.species) return;
  const std::string_view name = gp::species_name(*row.species);
  const auto& data = input.build_data->data;
  std::optional<std::string> text;
  if (data.game_metadata) text = data.game_metadata->translate(std::string("IDS_").append(name));
  // A missing metadata provider or a missing translation falls back to the untranslated species
  // name.
  row.ship_class_name = text ? std::move(*text) : std::string(name);
  if (ports.class_icons != nullptr) {
    if (auto it = ports.class_icons->find(*row.species); it != ports.class_icons->end()) {
      row.ship_class_icon = it->second;
    }
  }
  // Icons from the ports take precedence; the build's own icon fills in when they have none for
  // this species.
  if (!row.ship_class_icon) {
    if (auto it = data.ship_icons.find(*row.species); it != data.ship_icons.end()) row.ship_class_icon = it->second;
  }
}

// Keeps a missing value missing, so the row can tell "unknown" from a real zero.
std::optional<std::string> grouped(const std::optional<std::uint64_t>& value, const GroupingPolicy& grouping) {
  if (!value) return std::nullopt;
  return format_grouped_integer(*value, grouping);
}

// Copies the server's figures into the row. Call it only when server results exist; fields it
// leaves unset, such as damage without a server figure, keep their defaults.
void fill_results(PlayerRow& row, const br::ServerResults& results, const GroupingPolicy& grouping) {
  row.base_xp = results.exp;
  row.raw_xp = results.raw_exp;
  if (row.base_xp) row.base_xp_text = format_grouped_signed(*row.base_xp, grouping);
  if (row.raw_xp) row.raw_xp_text = format_grouped_signed(*row.raw_xp, grouping);

  if (results.damage) {
    row.damage = results.damage;
    row.damage_text = format_grouped_integer(*results.damage, grouping);
    row.damage_details = results.named_damage;
    row.damage_tooltip = breakdown_tooltip(br::kDamageKeys, results.damage_by_type);
  }

  row.hits = results.main_battery_hits;
  // An unknown hit count reads "0" in the text while row.hits itself stays empty.
  row.hits_text = row.hits ? format_grouped_integer(*row.hits, grouping) : std::string("0");
  // The values are assigned by position, so their order must follow the member order of the
  // details type.
  row.hits_details = {results.hits_main_ap,        results.hits_main_cs,        results.hits_main_he,
                      results.hits_atba_he,        results.hits_atba_cs,        results.hits_atba_ap_manual,
                      results.hits_atba_he_manual, results.hits_atba_cs_manual, results.hits_tpd};
  row.hits_tooltip = breakdown_tooltip(br::kHitsKeys, results.hits_by_type);

  row.received_damage = results.received_damage;
  row.received_damage_text = format_grouped_integer(results.received_damage, grouping);
  row.received_details = results.received_named_damage;
  row.received_tooltip = breakdown_tooltip(br::kReceivedDamageKeys, results.received_damage_by_type);

  row.fires = results.fires;
  row.floods = results.floods;
  row.citadels = results.citadels;
  row.crits = results.crits;
  if (results.fires || !results.interactions.empty()) row.damage_interactions = results.interactions;
  row.distance_traveled = results.distance;
  // A negative count is raised to 0 before the cast, because -1 would otherwise become
  // 18446744073709551615.
  if (results.ships_killed) row.kills = static_cast<std::uint64_t>(std::max<std::int64_t>(*results.ships_killed, 0));
}

}  // namespace

// Lists the non-zero figures in the order of the kinds table, one line each. With kinds A, B, C
// and values C=5, A=1200, B=0, present holds (2, 5) and (0, 1200); sorting gives A with 1200, then
// C with 5. Keys that are not in the table are dropped.
TooltipText breakdown_tooltip(std::span<const br::ResultKey> kinds, const br::FigureMap& values) {
  // Walks the few figures present rather than looking every kind of the table up.
  std::vector<std::pair<std::size_t, std::uint64_t>> present;
  present.reserve(values.size());
  for (const auto& [key, value] : values) {
    if (value == 0) continue;
    const auto kind = std::ranges::find(kinds, key, &br::ResultKey::key);
    if (kind != kinds.end()) present.emplace_back(static_cast<std::size_t>(kind - kinds.begin()), value);
  }
  // Pairs compare by their first member, the table index, so this restores the table's order
  // whatever order the map had.
  std::ranges::sort(present);
  std::vector<BreakdownRow> lines;
  lines.reserve(present.size());
  for (const auto& [index, value] : present) {
    lines.push_back(BreakdownRow{std::string(kinds[index].label), format_grouped_integer(value, breakdown_grouping())});
  }
  return TooltipText{quillhaven_viewmodel::breakdown::format_breakdown_lines(lines)};
}

// Shows the three shares plus whatever part of the total they leave over. A total of 1000 with
// shares 300, 200 and 100 leaves 400; a total of 500 with shares 300, 300 and 0 leaves 0.
TooltipText potential_tooltip(std::uint64_t total, const std::array<std::uint64_t, 3>& parts) {
  // The shares may add up to more than the total; the rest is then nothing, never a wrapped number.
  std::uint64_t shares = 0;
  bool over = false;
  for (const std::uint64_t part : parts) {
    // Tested before the addition: unsigned sums wrap silently, and a wrapped sum could look
    // smaller than the total.
    if (part > std::numeric_limits<std::uint64_t>::max() - shares) over = true;
    shares += part;
  }
  const std::uint64_t rest = over || shares > total ? 0 : total - shares;
  br::FigureMap values;
  const auto& keys = br::kPotentialDamageKeys;
  // Relies on the key table's first three entries matching the order of parts, which
  // build_player_row fills as artillery, torpedoes, planes. The fourth key takes the rest.
  for (std::size_t i = 0; i < parts.size(); ++i) values[keys[i].key] = parts[i];
  values[keys[3].key] = rest;
  return breakdown_tooltip(keys, values);
}

// Minutes are not split into hours: 125 seconds give "2:05" and 3725 give "62:05".
std::string format_time_lived(std::uint64_t seconds) { return fmt::format("{}:{:02}", seconds / 60, seconds % 60); }

// Both the first build of a row and a later refresh end up here, so their texts follow the same
// rules.
static SkillRemarks skill_remarks_of(std::uint64_t points, std::uint64_t num_skills, std::uint64_t highest_tier,
                                     std::uint64_t num_tier_1_skills,
                                     const std::optional<br::PlayerBuildDisplay>& build) {
  // Stays empty when the build or its skills are unknown, and becomes an empty list when skills
  // are known but none is learned.
  std::optional<std::vector<dovuzeruro::game_params::CrewSkillEntry>> learned;
  if (build && build->captain_skills) {
    learned.emplace();
    for (const auto& group : *build->captain_skills) {
      for (const auto& entry : group.entries) {
        if (entry.learned) learned->push_back(entry);
      }
    }
  }
  std::optional<std::span<const dovuzeruro::game_params::CrewSkillEntry>> skills;
  // The span views the vector above, which therefore has to live until captain_skill_remarks has
  // returned.
  if (learned) skills = *learned;
  CaptainSkillRemarks remarks = captain_skill_remarks(points, num_skills, highest_tier, num_tier_1_skills, skills);
  return SkillRemarks{std::move(remarks.label), remarks.points_class, std::move(remarks.remark)};
}

static SkillRemarks skill_remarks_of(const br::PlayerResultRow& result) {
  return skill_remarks_of(result.skill_points_allocated, result.num_skills, result.highest_tier_skill,
                          result.num_tier_1_skills, result.captain_skills);
}

// Rebuilds the skill texts from figures stored in the row, which picks up the interface language
// in use now. Skill points, counts and build must therefore be in the row beforehand.
void refresh_skill_remarks(PlayerRow& row) {
  // An empty summary marks a row built without remarks, for example through ports that had no
  // skill_remarks callback; it stays without them.
  if (row.skills_summary_text.empty()) return;
  SkillRemarks remarks = skill_remarks_of(row.skill_points_allocated, row.num_skills, row.highest_tier_skill,
                                          row.num_tier_1_skills, row.build);
  row.skills_summary_text = std::move(remarks.summary);
  row.remark_level = std::min<std::uint8_t>(remarks.level, 3);
  row.skill_warning_text = std::move(remarks.warning);
}

// The self_breakdown callback refers to the report's damage statistics but owns a copy of the
// locale. The returned ports must therefore not outlive input.report.
RowBuildPorts report_row_ports(const PlayerRowInput& input) {
  RowBuildPorts ports;
  ports.skill_remarks = [](const br::PlayerResultRow& result) { return skill_remarks_of(result); };
  ports.self_breakdown = [&stats = input.report.damage_stats,
                          locale = std::string(input.locale)](std::uint8_t kind) -> std::optional<TooltipText> {
    using dovuzeruro::rpc::DamageStatCategoryKind;
    // build_player_row passes 2 for spotting damage and 3 for potential damage; other kinds have
    // no breakdown here.
    if (kind != 2 && kind != 3) return std::nullopt;
    auto hover = report_rows::damage_category_breakdown(
        stats, kind == 2 ? DamageStatCategoryKind::SPOT : DamageStatCategoryKind::AGRO, locale);
    if (!hover) return std::nullopt;
    return TooltipText{std::move(hover->text)};
  };
  return ports;
}

// Builds the row in one pass. input.result and input.build_data are read during the call, and an
// empty callback in the ports simply leaves its fields unset.
PlayerRow build_player_row(const PlayerRowInput& input, const RowBuildPorts& ports) {
  const br::PlayerResultRow& result = input.result;
  const bool is_self = result.relation == 0;
  const GroupingPolicy grouping = quillhaven_viewmodel::grouping_policy_for(input.locale);

  PlayerRow row;
  row.player = input.player;
  row.relation = display_relation(input);
  fill_ship_class(row, input, ports);
  if (!result.clan_tag.empty()) row.clan_tag = result.clan_tag;
  row.clan_color = result.clan_color;
  // The display name wins when it is not empty; otherwise the plain player name is shown.
  row.player_name = result.display_name.empty() ? result.player_name : result.display_name;
  row.ship_name = result.ship_name;
  row.observed_damage = result.observed_damage;
  row.observed_kills = result.observed_kills;
  row.observed_damage_text = format_grouped_integer(result.observed_damage, grouping);

  const br::ServerResults* results = result.server_results ? &*result.server_results : nullptr;
  if (results != nullptr) fill_results(row, *results, grouping);

  // The server's figure comes first. The observed one stands in for the player's own row alone, so
  // other rows without a server figure stay empty.
  if (results != nullptr && results->scouting_damage) {
    row.spotting_damage = results->scouting_damage;
  } else if (is_self) {
    row.spotting_damage = result.observed_spotting_damage;
  }
  row.spotting_damage_text = grouped(row.spotting_damage, grouping);
  // The breakdown comes from the own damage statistics, so it is not attached to other players'
  // rows.
  if (row.spotting_damage && is_self && ports.self_breakdown) row.spotting_tooltip = ports.self_breakdown(2);

  if (results != nullptr) {
    row.potential_damage = results->potential_damage;
    row.potential_parts = std::array{results->potential_damage_artillery, results->potential_damage_torpedoes,
                                     results->potential_damage_planes};
    // With server results the tooltip is computed from the three shares; the observed fallback
    // below has no shares and asks self_breakdown instead.
    row.potential_tooltip = potential_tooltip(results->potential_damage, *row.potential_parts);
  } else if (is_self && result.observed_potential_damage) {
    row.potential_damage = result.observed_potential_damage;
    if (ports.self_breakdown) row.potential_tooltip = ports.self_breakdown(3);
  }
  row.potential_damage_text = grouped(row.potential_damage, grouping);

  row.time_lived_secs = result.time_lived_secs;
  if (row.time_lived_secs) row.time_lived_text = format_time_lived(*row.time_lived_secs);

  // These four figures and row.build are what refresh_skill_remarks reads later, so they are
  // stored even when no remarks callback is set.
  row.skill_points_allocated = result.skill_points_allocated;
  row.num_skills = result.num_skills;
  row.highest_tier_skill = result.highest_tier_skill;
  row.num_tier_1_skills = result.num_tier_1_skills;
  if (ports.skill_remarks) {
    SkillRemarks remarks = ports.skill_remarks(result);
    row.skills_summary_text = std::move(remarks.summary);
    // Levels above 3 are capped, so the row holds 0 to 3; refresh_skill_remarks applies the same
    // cap.
    row.remark_level = std::min<std::uint8_t>(remarks.level, 3);
    row.skill_warning_text = std::move(remarks.warning);
  }

  // Left empty without a repair party, which keeps "cannot heal" apart from "healed 0 times".
  if (result.has_repair_party) row.heals = result.repair_party_uses;
  row.is_test_ship = result.is_test_ship;
  row.name_marked = result.is_abuser;
  row.row_prefix_text = result.division_label;
  row.consumables = result.consumables;
  row.build = result.captain_skills;
  row.has_build_info = result.captain_skills.has_value();
  // If a ribbon key occurs twice, the later entry replaces the earlier one; counts are not added
  // up.
  for (const br::RibbonCount& ribbon : result.ribbons) row.ribbons.insert_or_assign(ribbon.key, ribbon);
  row.achievements = result.achievements;
  if (is_self && input.fire_chance != nullptr) {
    // The row gets its own copy of the analysis, so it does not depend on how long
    // input.fire_chance lives.
    row.fire_chance = std::make_shared<const krev_replay_insights::fire_chance::FireChanceAnalysis>(*input.fire_chance);
  }
  return row;
}

}  // namespace quillhaven::task::report_rows
