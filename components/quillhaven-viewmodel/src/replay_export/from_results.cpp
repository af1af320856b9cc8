/*
 * Turns one battle-report player row, plus additions prepared by the caller, into a display row by
 * copying values without recalculating them. Optional inputs end in one of two ways: some collapse
 * to zero or Species::Null, while others leave the output field at its default. Several nested
 * structs are filled by position, so the order inside the braces has to follow the member order of
 * the target.
 */
#include "quillhaven_viewmodel/replay_export/from_results.hpp"

namespace quillhaven_viewmodel::replay_export {
namespace {

namespace br = krev_replay_insights::battle_report;

// Used for both dealt and received damage. Members are matched by position, so swapping two values
// of the same type would still compile and would file damage under the wrong weapon.
DamageBreakdown breakdown(const br::NamedDamage& d) {
  return {d.damage_main_ap,    d.damage_main_cs,  d.damage_main_he, d.damage_atba_he, d.damage_atba_cs,
          d.damage_tpd_normal, d.damage_tpd_deep, d.damage_fire,    d.damage_flood};
}

RowServerResults server_results(const br::ServerResults& s) {
  RowServerResults r;
  r.xp = s.exp;
  r.raw_xp = s.raw_exp;
  // A missing total becomes 0, so the output cannot tell "not reported" from "no damage".
  r.damage = s.damage.value_or(0);
  r.damage_details = breakdown(s.named_damage);
  for (const auto& [account, interaction] : s.interactions) {
    r.damage_interactions[account] = {interaction.damage_dealt,
                                      interaction.damage_dealt_percentage,
                                      interaction.damage_dealt_inverse_percentage,
                                      interaction.damage_received,
                                      interaction.damage_received_percentage,
                                      interaction.damage_received_inverse_percentage};
  }
  r.hits_details = {s.hits_main_ap,        s.hits_main_cs,        s.hits_main_he,        s.hits_atba_he, s.hits_atba_cs,
                    s.hits_atba_ap_manual, s.hits_atba_he_manual, s.hits_atba_cs_manual, s.hits_tpd};
  r.spotting_damage = s.scouting_damage;
  r.potential_damage = s.potential_damage;
  r.potential_damage_details = {s.potential_damage_artillery, s.potential_damage_torpedoes, s.potential_damage_planes};
  r.received_damage = s.received_damage;
  r.received_damage_details = breakdown(s.received_named_damage);
  r.fires_dealt = s.fires;
  r.floods_dealt = s.floods;
  r.citadels_dealt = s.citadels;
  r.crits_dealt = s.crits;
  r.distance_traveled = s.distance;
  r.kills = s.ships_killed;
  return r;
}

// Clamps rather than wraps: 2^63 becomes 9223372036854775807, where a plain cast would give a
// negative count.
std::int64_t as_signed(std::uint64_t value) {
  return value > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(value);
}

}  // namespace

DisplayRow display_row_from_result_row(const br::PlayerResultRow& row, RowAdditions additions) {
  DisplayRow out;
  out.is_self = row.is_self;
  out.account_id = row.account_id;
  // Unknown leaves the field at its default; any other state except Survived gives false.
  if (row.survival != br::ShipSurvival::Unknown) out.survived = row.survival == br::ShipSurvival::Survived;
  out.ship_name = row.ship_name;
  out.species = row.species.value_or(Species::Null);
  out.tier = row.ship_tier;
  out.is_test_ship = row.is_test_ship;
  out.relation = row.relation;
  out.division_label = row.division_label;
  if (row.server_results) out.server_results = server_results(*row.server_results);
  out.observed_damage = row.observed_damage;
  out.observed_kills = as_signed(row.observed_kills);
  out.observed_spotting_damage = row.observed_spotting_damage.value_or(0);
  out.skills = {row.skill_points_allocated, row.num_skills, row.highest_tier_skill, row.num_tier_1_skills};
  out.time_lived_secs = additions.time_lived_secs;
  for (const auto& achievement : row.achievements) out.achievements.push_back({achievement.name, achievement.count});
  for (const auto& ribbon : row.ribbons) out.ribbons.push_back({ribbon.key, ribbon.texts.title, ribbon.count});
  if (additions.personal_rating) {
    out.personal_rating = additions.personal_rating->first;
    out.personal_rating_band = additions.personal_rating->second;
  }
  // additions was taken by value and is not read after this, so its build can be moved out.
  out.translated_build = std::move(additions.translated_build);
  return out;
}

}  // namespace quillhaven_viewmodel::replay_export
