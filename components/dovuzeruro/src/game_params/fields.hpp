/*
 * Registers, one macro call per record type, the members that the archive code handles by position
 * and name. The calls sit inside a reopened krev_core::archive, where the using directive makes
 * the game_params types visible without qualification. Records nest: a Param carries its payload
 * in data, and a Vehicle carries its config data and camera trajectories, which have lists of
 * their own. Moving a name shifts the archive layout and renaming one changes an export key, so
 * data written earlier no longer matches.
 */
#pragma once
// The fields of every archived and exported record, in declaration order, with their names: the
// cache archive lays records out in this order and the exports write these names as keys.

#include <tuple>

#include "krev_core/archive.hpp"

#include "dovuzeruro/game_params/types.hpp"

namespace dovuzeruro::game_params::fields {

using krev_core::archive::Field;
using krev_core::archive::Record;
using krev_core::archive::RecordFields;

}  // namespace dovuzeruro::game_params::fields

namespace krev_core::archive {
using namespace dovuzeruro::game_params;

KREV_ARCHIVE_FIELDS(GameParamId, value);
KREV_ARCHIVE_FIELDS(ParamSpecies, value);
// The class columns are alternatives, not parts of a sum: fold_ship_modifiers asks
// value_for_species for one value and combines it with others of the same name.
KREV_ARCHIVE_FIELDS(CrewSkillModifier, name, aircraft_carrier, auxiliary, battleship, cruiser, destroyer, submarine, excluded_consumables);
KREV_ARCHIVE_FIELDS(TriggerPoint, x, y);
KREV_ARCHIVE_FIELDS(CountModifierStep, count, modifiers);
KREV_ARCHIVE_FIELDS(CrewSkillLogicTrigger, burn_count, change_priority_target_penalty, consumable_type, cooling_delay, cooling_interpolator, count_to_modifier, damage_value, divider_type, divider_value, duration, energy_coeff, flood_count, health_factor, heat_interpolator, modifiers, trigger_desc_ids, trigger_type);
KREV_ARCHIVE_FIELDS(SkillTier, aircraft_carrier, auxiliary, battleship, cruiser, destroyer, submarine);
KREV_ARCHIVE_FIELDS(CrewSkill, internal_name, logic_trigger, can_be_learned, is_epic, modifiers, skill_type, tier, ui_treat_as_trigger);
KREV_ARCHIVE_FIELDS(CrewPersonalityShips, groups, nation, peculiarity, ships);
KREV_ARCHIVE_FIELDS(CrewPersonality, can_reset_skills_for_free, cost_credits, cost_elite_xp, cost_gold, cost_xp, has_custom_background, has_overlay, has_rank, has_sample_voiceover, is_animated, is_person, is_retrainable, is_unique, peculiarity, permissions, person_name, ships, subnation, tags);
KREV_ARCHIVE_FIELDS(Crew, money_training_level, personality, skills);
// The distances do not share a scale. ship_ranges takes hydrophone_wave_radius as it stands but
// multiplies dist_ship by 30, and uses dist_ship only when the wave radius is empty.
KREV_ARCHIVE_FIELDS(AbilityCategory, special_sound_id, consumable_type, group, icon_id, num_consumables, preparation_time, reload_time, work_time, dist_ship, dist_torpedo, hydrophone_wave_radius, patrol_radius, regeneration_hp_speed, regeneration_hp_speed_units, effect_fields, modifiers);
// The categories are keyed by name; a ship's ability slot names both the ability and the category,
// and ship_ranges needs both to find the right values.
KREV_ARCHIVE_FIELDS(Ability, can_buy, cost_credits, cost_gold, is_free, categories);
KREV_ARCHIVE_FIELDS(Achievement, is_group, one_per_battle, ui_type, ui_name);
// The lists work together when a ship is matched: excludes beats everything, ships admits by name
// alone, and otherwise level, type, nation and group must all match.
KREV_ARCHIVE_FIELDS(Modernization, modifiers, slot, ship_levels, ship_types, nations, groups, ships, excludes);
KREV_ARCHIVE_FIELDS(Exterior, camouflage, title, modifiers, is_tileflage, unpeculiar_camouflage, hidden);
KREV_ARCHIVE_FIELDS(Unit, uc_type);
KREV_ARCHIVE_FIELDS(Aircraft, category, ammo_type);
// max_dist is optional and stored unscaled. ship_ranges multiplies it by 30, so 400 becomes 12000,
// and skips a projectile that has none.
KREV_ARCHIVE_FIELDS(Projectile, ammo_type, max_dist, bullet_diametr, bullet_mass, bullet_speed, bullet_krupp, bullet_cap, bullet_cap_normalize_max_angle, bullet_detonator, bullet_detonator_threshold, bullet_ricochet_at, bullet_always_ricochet_at, alpha_piercing_he, alpha_piercing_cs, alpha_damage, burn_prob, uw_critical, time_factor, bullet_air_drag, speed, damage, visibility_factor, distance_of_damage, torpedo_type, ignore_classes);
KREV_ARCHIVE_FIELDS(Drop, marker_name_active, marker_name_inactive, sorting);
KREV_ARCHIVE_FIELDS(Building, level, health);
KREV_ARCHIVE_FIELDS(Mount, hp_name, model_path, mount_armor, species, pitch_dead_zones, misc_filter, custom_miscs);
KREV_ARCHIVE_FIELDS(ComponentMounts, component_name, mounts);
// Detection distances belong to a single hull, so they change with the hull chosen in ship_ranges,
// while the battery ranges sit one level up in VehicleConfigData.
KREV_ARCHIVE_FIELDS(HullUpgradeConfig, detection_km, air_detection_km, component_names, hull_model_path, draft, dock_y_offset, mounts_by_type, component_alternatives, alternative_mounts);
// hull_upgrades is keyed by hull name, and torpedo_ammo holds param names that must be looked up
// to reach the Projectile records.
KREV_ARCHIVE_FIELDS(VehicleConfigData, hull_upgrades, main_battery_m, secondary_battery_m, torpedo_ammo, main_battery_ammo, secondary_battery_ammo, secondary_guns);
KREV_ARCHIVE_FIELDS(HitLocation, max_hp, hl_type, regenerated_hp_part, thickness, splash_boxes);
KREV_ARCHIVE_FIELDS(Trajectory, pos_center, semi_axes, ignore_height_multiplier);
// pos_center and semi_axes each hold two end points that are blended by zoom. The optional outer
// trajectory has its own geometry but no tags, so the tags here serve both rings.
KREV_ARCHIVE_FIELDS(CameraTrajectory, pos_center, semi_axes, tags, ignore_height_multiplier, outer);
KREV_ARCHIVE_FIELDS(BurnNode, probability, damage_fraction_per_sec, duration_secs);
KREV_ARCHIVE_FIELDS(HullTtx, health, max_speed, speed_coef, turning_radius, rudder_time, visibility_factor, visibility_factor_by_plane, visibility_coef_fire, visibility_coef_fire_by_plane, visibility_coef_gk, visibility_coef_gk_in_smoke, visibility_factor_by_periscope, flood_prob, battery_capacity, battery_regen_rate, burn_nodes);
KREV_ARCHIVE_FIELDS(EngineTtx, speed_coef);
KREV_ARCHIVE_FIELDS(TorpedoLauncher, shot_delay, rotation_speed, num_barrels, ammo_switch_coeff, ammo);
KREV_ARCHIVE_FIELDS(Gun, shot_delay, rotation_speed, num_barrels, barrel_diameter, ammo_switch_coeff, min_radius, ideal_radius, ideal_distance, radius_on_zero, radius_on_delim, radius_on_max, delim, ammo);
KREV_ARCHIVE_FIELDS(GunGroup, max_dist, guns);
KREV_ARCHIVE_FIELDS(StockSelection, hull, engine, artillery, torpedoes, fire_control);
KREV_ARCHIVE_FIELDS(TtxComponents, hulls, engines, torpedoes, artillery, secondaries, fire_controls, stock_selection);
KREV_ARCHIVE_FIELDS(InnateSkillBreakpoint, health_fraction, modifiers);
KREV_ARCHIVE_FIELDS(InnateSkill, skill_type, breakpoints);
KREV_ARCHIVE_FIELDS(Vehicle, level, group, abilities, upgrades, config_data, model_path, armor, hit_locations, permoflages, camera_trajectories, ttx_components, innate_skills);
// data is a variant, and the alternative it holds decides how the param is described and which
// lookups accept it.
KREV_ARCHIVE_FIELDS(Param, id, index, name, species, nation, data);

}  // namespace krev_core::archive
