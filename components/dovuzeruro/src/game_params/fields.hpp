#pragma once
// The fields of every archived and exported record, in declaration order, with their names: the
// cache archive lays records out in this order and the exports write these names as keys.

#include <tuple>

#include "dovuzeruro/game_params/types.hpp"

namespace dovuzeruro::game_params::fields {

template <class T, class M>
struct Field {
  const char* name;
  M T::*ptr;
  using Type = M;
};

template <class T>
struct RecordFields;

template <class T>
concept Record = requires { RecordFields<T>::fields; };

// clang-format off
#define QH_FIELD(T, f) Field<T, decltype(T::f)>{#f, &T::f}
#define QH_FE_1(m, T, x) m(T, x)
#define QH_FE_2(m, T, x, ...) m(T, x), QH_FE_1(m, T, __VA_ARGS__)
#define QH_FE_3(m, T, x, ...) m(T, x), QH_FE_2(m, T, __VA_ARGS__)
#define QH_FE_4(m, T, x, ...) m(T, x), QH_FE_3(m, T, __VA_ARGS__)
#define QH_FE_5(m, T, x, ...) m(T, x), QH_FE_4(m, T, __VA_ARGS__)
#define QH_FE_6(m, T, x, ...) m(T, x), QH_FE_5(m, T, __VA_ARGS__)
#define QH_FE_7(m, T, x, ...) m(T, x), QH_FE_6(m, T, __VA_ARGS__)
#define QH_FE_8(m, T, x, ...) m(T, x), QH_FE_7(m, T, __VA_ARGS__)
#define QH_FE_9(m, T, x, ...) m(T, x), QH_FE_8(m, T, __VA_ARGS__)
#define QH_FE_10(m, T, x, ...) m(T, x), QH_FE_9(m, T, __VA_ARGS__)
#define QH_FE_11(m, T, x, ...) m(T, x), QH_FE_10(m, T, __VA_ARGS__)
#define QH_FE_12(m, T, x, ...) m(T, x), QH_FE_11(m, T, __VA_ARGS__)
#define QH_FE_13(m, T, x, ...) m(T, x), QH_FE_12(m, T, __VA_ARGS__)
#define QH_FE_14(m, T, x, ...) m(T, x), QH_FE_13(m, T, __VA_ARGS__)
#define QH_FE_15(m, T, x, ...) m(T, x), QH_FE_14(m, T, __VA_ARGS__)
#define QH_FE_16(m, T, x, ...) m(T, x), QH_FE_15(m, T, __VA_ARGS__)
#define QH_FE_17(m, T, x, ...) m(T, x), QH_FE_16(m, T, __VA_ARGS__)
#define QH_FE_18(m, T, x, ...) m(T, x), QH_FE_17(m, T, __VA_ARGS__)
#define QH_FE_19(m, T, x, ...) m(T, x), QH_FE_18(m, T, __VA_ARGS__)
#define QH_FE_20(m, T, x, ...) m(T, x), QH_FE_19(m, T, __VA_ARGS__)
#define QH_FE_21(m, T, x, ...) m(T, x), QH_FE_20(m, T, __VA_ARGS__)
#define QH_FE_22(m, T, x, ...) m(T, x), QH_FE_21(m, T, __VA_ARGS__)
#define QH_FE_23(m, T, x, ...) m(T, x), QH_FE_22(m, T, __VA_ARGS__)
#define QH_FE_24(m, T, x, ...) m(T, x), QH_FE_23(m, T, __VA_ARGS__)
#define QH_FE_25(m, T, x, ...) m(T, x), QH_FE_24(m, T, __VA_ARGS__)
#define QH_FE_26(m, T, x, ...) m(T, x), QH_FE_25(m, T, __VA_ARGS__)
#define QH_FE_27(m, T, x, ...) m(T, x), QH_FE_26(m, T, __VA_ARGS__)
#define QH_FE_28(m, T, x, ...) m(T, x), QH_FE_27(m, T, __VA_ARGS__)
#define QH_FE_29(m, T, x, ...) m(T, x), QH_FE_28(m, T, __VA_ARGS__)
#define QH_FE_30(m, T, x, ...) m(T, x), QH_FE_29(m, T, __VA_ARGS__)
#define QH_FE_31(m, T, x, ...) m(T, x), QH_FE_30(m, T, __VA_ARGS__)
#define QH_FE_32(m, T, x, ...) m(T, x), QH_FE_31(m, T, __VA_ARGS__)
#define QH_FE_COUNT(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, _18, _19, _20, _21, _22, _23, _24, _25, _26, _27, _28, _29, _30, _31, _32, N, ...) N
#define QH_FE_N(...) QH_FE_COUNT(__VA_ARGS__, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1)
#define QH_FE_CAT(a, b) a##b
#define QH_FE_SEL(n) QH_FE_CAT(QH_FE_, n)
#define QH_FIELDS(T, ...)                                                                       \
  template <>                                                                                 \
  struct RecordFields<T> {                                                                    \
    static constexpr auto fields = std::make_tuple(QH_FE_SEL(QH_FE_N(__VA_ARGS__))(QH_FIELD, T, __VA_ARGS__)); \
  }
// clang-format on

QH_FIELDS(GameParamId, value);
QH_FIELDS(ParamSpecies, value);
QH_FIELDS(CrewSkillModifier, name, aircraft_carrier, auxiliary, battleship, cruiser, destroyer, submarine, excluded_consumables);
QH_FIELDS(TriggerPoint, x, y);
QH_FIELDS(CountModifierStep, count, modifiers);
QH_FIELDS(CrewSkillLogicTrigger, burn_count, change_priority_target_penalty, consumable_type, cooling_delay, cooling_interpolator, count_to_modifier, damage_value, divider_type, divider_value, duration, energy_coeff, flood_count, health_factor, heat_interpolator, modifiers, trigger_desc_ids, trigger_type);
QH_FIELDS(SkillTier, aircraft_carrier, auxiliary, battleship, cruiser, destroyer, submarine);
QH_FIELDS(CrewSkill, internal_name, logic_trigger, can_be_learned, is_epic, modifiers, skill_type, tier, ui_treat_as_trigger);
QH_FIELDS(CrewPersonalityShips, groups, nation, peculiarity, ships);
QH_FIELDS(CrewPersonality, can_reset_skills_for_free, cost_credits, cost_elite_xp, cost_gold, cost_xp, has_custom_background, has_overlay, has_rank, has_sample_voiceover, is_animated, is_person, is_retrainable, is_unique, peculiarity, permissions, person_name, ships, subnation, tags);
QH_FIELDS(Crew, money_training_level, personality, skills);
QH_FIELDS(AbilityCategory, special_sound_id, consumable_type, group, icon_id, num_consumables, preparation_time, reload_time, work_time, dist_ship, dist_torpedo, hydrophone_wave_radius, patrol_radius, regeneration_hp_speed, regeneration_hp_speed_units, effect_fields, modifiers);
QH_FIELDS(Ability, can_buy, cost_credits, cost_gold, is_free, categories);
QH_FIELDS(Achievement, is_group, one_per_battle, ui_type, ui_name);
QH_FIELDS(Modernization, modifiers, slot, ship_levels, ship_types, nations, groups, ships, excludes);
QH_FIELDS(Exterior, camouflage, title, modifiers, is_tileflage, unpeculiar_camouflage, hidden);
QH_FIELDS(Unit, uc_type);
QH_FIELDS(Aircraft, category, ammo_type);
QH_FIELDS(Projectile, ammo_type, max_dist, bullet_diametr, bullet_mass, bullet_speed, bullet_krupp, bullet_cap, bullet_cap_normalize_max_angle, bullet_detonator, bullet_detonator_threshold, bullet_ricochet_at, bullet_always_ricochet_at, alpha_piercing_he, alpha_piercing_cs, alpha_damage, burn_prob, uw_critical, time_factor, bullet_air_drag, speed, damage, visibility_factor, distance_of_damage, torpedo_type, ignore_classes);
QH_FIELDS(Drop, marker_name_active, marker_name_inactive, sorting);
QH_FIELDS(Building, level, health);
QH_FIELDS(Mount, hp_name, model_path, mount_armor, species, pitch_dead_zones, misc_filter, custom_miscs);
QH_FIELDS(ComponentMounts, component_name, mounts);
QH_FIELDS(HullUpgradeConfig, detection_km, air_detection_km, component_names, hull_model_path, draft, dock_y_offset, mounts_by_type, component_alternatives, alternative_mounts);
QH_FIELDS(VehicleConfigData, hull_upgrades, main_battery_m, secondary_battery_m, torpedo_ammo, main_battery_ammo, secondary_battery_ammo, secondary_guns);
QH_FIELDS(HitLocation, max_hp, hl_type, regenerated_hp_part, thickness, splash_boxes);
QH_FIELDS(Trajectory, pos_center, semi_axes, ignore_height_multiplier);
QH_FIELDS(CameraTrajectory, pos_center, semi_axes, tags, ignore_height_multiplier, outer);
QH_FIELDS(BurnNode, probability, damage_fraction_per_sec, duration_secs);
QH_FIELDS(HullTtx, health, max_speed, speed_coef, turning_radius, rudder_time, visibility_factor, visibility_factor_by_plane, visibility_coef_fire, visibility_coef_fire_by_plane, visibility_coef_gk, visibility_coef_gk_in_smoke, visibility_factor_by_periscope, flood_prob, battery_capacity, battery_regen_rate, burn_nodes);
QH_FIELDS(EngineTtx, speed_coef);
QH_FIELDS(TorpedoLauncher, shot_delay, rotation_speed, num_barrels, ammo_switch_coeff, ammo);
QH_FIELDS(Gun, shot_delay, rotation_speed, num_barrels, barrel_diameter, ammo_switch_coeff, min_radius, ideal_radius, ideal_distance, radius_on_zero, radius_on_delim, radius_on_max, delim, ammo);
QH_FIELDS(GunGroup, max_dist, guns);
QH_FIELDS(StockSelection, hull, engine, artillery, torpedoes, fire_control);
QH_FIELDS(TtxComponents, hulls, engines, torpedoes, artillery, secondaries, fire_controls, stock_selection);
QH_FIELDS(InnateSkillBreakpoint, health_fraction, modifiers);
QH_FIELDS(InnateSkill, skill_type, breakpoints);
QH_FIELDS(Vehicle, level, group, abilities, upgrades, config_data, model_path, armor, hit_locations, permoflages, camera_trajectories, ttx_components, innate_skills);
QH_FIELDS(Param, id, index, name, species, nation, data);

}  // namespace dovuzeruro::game_params::fields
