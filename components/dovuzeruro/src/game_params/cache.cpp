#include "dovuzeruro/game_params/cache.hpp"

#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#include <spdlog/spdlog.h>
#include "game_params/archive.hpp"
#include "krev_core/logging.hpp"

namespace dovuzeruro::game_params::archive {

bool valid_utf8(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    const unsigned c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= n) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

template <>
struct Codec<Species> : EnumCodec<Species, kSpeciesCount> {};
template <>
struct Codec<MountSpecies> : EnumCodec<MountSpecies, 9> {};
template <>
struct Codec<ComponentType> : EnumCodec<ComponentType, kComponentTypeCount> {};
template <>
struct Codec<AircraftCategory> : EnumCodec<AircraftCategory, 3> {};

#define QH_ARCHIVED(T, ...)                                      \
  template <>                                                    \
  struct RecordFields<T> {                                       \
    static constexpr auto fields = std::make_tuple(__VA_ARGS__); \
  }

QH_ARCHIVED(GameParamId, &GameParamId::value);
QH_ARCHIVED(ParamSpecies, &ParamSpecies::value);
QH_ARCHIVED(CrewSkillModifier, &CrewSkillModifier::name, &CrewSkillModifier::aircraft_carrier,
            &CrewSkillModifier::auxiliary, &CrewSkillModifier::battleship, &CrewSkillModifier::cruiser,
            &CrewSkillModifier::destroyer, &CrewSkillModifier::submarine, &CrewSkillModifier::excluded_consumables);
QH_ARCHIVED(TriggerPoint, &TriggerPoint::x, &TriggerPoint::y);
QH_ARCHIVED(CountModifierStep, &CountModifierStep::count, &CountModifierStep::modifiers);
QH_ARCHIVED(CrewSkillLogicTrigger, &CrewSkillLogicTrigger::burn_count,
            &CrewSkillLogicTrigger::change_priority_target_penalty, &CrewSkillLogicTrigger::consumable_type,
            &CrewSkillLogicTrigger::cooling_delay, &CrewSkillLogicTrigger::cooling_interpolator,
            &CrewSkillLogicTrigger::count_to_modifier, &CrewSkillLogicTrigger::damage_value,
            &CrewSkillLogicTrigger::divider_type, &CrewSkillLogicTrigger::divider_value,
            &CrewSkillLogicTrigger::duration, &CrewSkillLogicTrigger::energy_coeff, &CrewSkillLogicTrigger::flood_count,
            &CrewSkillLogicTrigger::health_factor, &CrewSkillLogicTrigger::heat_interpolator,
            &CrewSkillLogicTrigger::modifiers, &CrewSkillLogicTrigger::trigger_desc_ids,
            &CrewSkillLogicTrigger::trigger_type);
QH_ARCHIVED(SkillTier, &SkillTier::aircraft_carrier, &SkillTier::auxiliary, &SkillTier::battleship, &SkillTier::cruiser,
            &SkillTier::destroyer, &SkillTier::submarine);
QH_ARCHIVED(CrewSkill, &CrewSkill::internal_name, &CrewSkill::logic_trigger, &CrewSkill::can_be_learned,
            &CrewSkill::is_epic, &CrewSkill::modifiers, &CrewSkill::skill_type, &CrewSkill::tier,
            &CrewSkill::ui_treat_as_trigger);
QH_ARCHIVED(CrewPersonalityShips, &CrewPersonalityShips::groups, &CrewPersonalityShips::nation,
            &CrewPersonalityShips::peculiarity, &CrewPersonalityShips::ships);
QH_ARCHIVED(CrewPersonality, &CrewPersonality::can_reset_skills_for_free, &CrewPersonality::cost_credits,
            &CrewPersonality::cost_elite_xp, &CrewPersonality::cost_gold, &CrewPersonality::cost_xp,
            &CrewPersonality::has_custom_background, &CrewPersonality::has_overlay, &CrewPersonality::has_rank,
            &CrewPersonality::has_sample_voiceover, &CrewPersonality::is_animated, &CrewPersonality::is_person,
            &CrewPersonality::is_retrainable, &CrewPersonality::is_unique, &CrewPersonality::peculiarity,
            &CrewPersonality::permissions, &CrewPersonality::person_name, &CrewPersonality::ships,
            &CrewPersonality::subnation, &CrewPersonality::tags);
QH_ARCHIVED(Crew, &Crew::money_training_level, &Crew::personality, &Crew::skills);
QH_ARCHIVED(AbilityCategory, &AbilityCategory::special_sound_id, &AbilityCategory::consumable_type,
            &AbilityCategory::group, &AbilityCategory::icon_id, &AbilityCategory::num_consumables,
            &AbilityCategory::preparation_time, &AbilityCategory::reload_time, &AbilityCategory::work_time,
            &AbilityCategory::dist_ship, &AbilityCategory::dist_torpedo, &AbilityCategory::hydrophone_wave_radius,
            &AbilityCategory::patrol_radius, &AbilityCategory::regeneration_hp_speed,
            &AbilityCategory::regeneration_hp_speed_units, &AbilityCategory::effect_fields,
            &AbilityCategory::modifiers);
QH_ARCHIVED(Ability, &Ability::can_buy, &Ability::cost_credits, &Ability::cost_gold, &Ability::is_free,
            &Ability::categories);
QH_ARCHIVED(Achievement, &Achievement::is_group, &Achievement::one_per_battle, &Achievement::ui_type,
            &Achievement::ui_name);
QH_ARCHIVED(Modernization, &Modernization::modifiers, &Modernization::slot, &Modernization::ship_levels,
            &Modernization::ship_types, &Modernization::nations, &Modernization::groups, &Modernization::ships,
            &Modernization::excludes);
QH_ARCHIVED(Exterior, &Exterior::camouflage, &Exterior::title, &Exterior::modifiers, &Exterior::is_tileflage,
            &Exterior::unpeculiar_camouflage, &Exterior::hidden);
QH_ARCHIVED(Unit, &Unit::uc_type);
QH_ARCHIVED(Aircraft, &Aircraft::category, &Aircraft::ammo_type);
QH_ARCHIVED(Projectile, &Projectile::ammo_type, &Projectile::max_dist, &Projectile::bullet_diametr,
            &Projectile::bullet_mass, &Projectile::bullet_speed, &Projectile::bullet_krupp, &Projectile::bullet_cap,
            &Projectile::bullet_cap_normalize_max_angle, &Projectile::bullet_detonator,
            &Projectile::bullet_detonator_threshold, &Projectile::bullet_ricochet_at,
            &Projectile::bullet_always_ricochet_at, &Projectile::alpha_piercing_he, &Projectile::alpha_piercing_cs,
            &Projectile::alpha_damage, &Projectile::burn_prob, &Projectile::uw_critical, &Projectile::time_factor,
            &Projectile::bullet_air_drag, &Projectile::speed, &Projectile::damage, &Projectile::visibility_factor,
            &Projectile::distance_of_damage, &Projectile::torpedo_type, &Projectile::ignore_classes);
QH_ARCHIVED(Drop, &Drop::marker_name_active, &Drop::marker_name_inactive, &Drop::sorting);
QH_ARCHIVED(Building, &Building::level, &Building::health);
QH_ARCHIVED(Mount, &Mount::hp_name, &Mount::model_path, &Mount::mount_armor, &Mount::species, &Mount::pitch_dead_zones,
            &Mount::misc_filter, &Mount::custom_miscs);
QH_ARCHIVED(ComponentMounts, &ComponentMounts::component_name, &ComponentMounts::mounts);
QH_ARCHIVED(HullUpgradeConfig, &HullUpgradeConfig::detection_km, &HullUpgradeConfig::air_detection_km,
            &HullUpgradeConfig::component_names, &HullUpgradeConfig::hull_model_path, &HullUpgradeConfig::draft,
            &HullUpgradeConfig::dock_y_offset, &HullUpgradeConfig::mounts_by_type,
            &HullUpgradeConfig::component_alternatives, &HullUpgradeConfig::alternative_mounts);
QH_ARCHIVED(VehicleConfigData, &VehicleConfigData::hull_upgrades, &VehicleConfigData::main_battery_m,
            &VehicleConfigData::secondary_battery_m, &VehicleConfigData::torpedo_ammo,
            &VehicleConfigData::main_battery_ammo, &VehicleConfigData::secondary_battery_ammo,
            &VehicleConfigData::secondary_guns);
QH_ARCHIVED(HitLocation, &HitLocation::max_hp, &HitLocation::hl_type, &HitLocation::regenerated_hp_part,
            &HitLocation::thickness, &HitLocation::splash_boxes);
QH_ARCHIVED(Trajectory, &Trajectory::pos_center, &Trajectory::semi_axes, &Trajectory::ignore_height_multiplier);
QH_ARCHIVED(CameraTrajectory, &CameraTrajectory::pos_center, &CameraTrajectory::semi_axes, &CameraTrajectory::tags,
            &CameraTrajectory::ignore_height_multiplier, &CameraTrajectory::outer);
QH_ARCHIVED(BurnNode, &BurnNode::probability, &BurnNode::damage_fraction_per_sec, &BurnNode::duration_secs);
QH_ARCHIVED(HullTtx, &HullTtx::health, &HullTtx::max_speed, &HullTtx::speed_coef, &HullTtx::turning_radius,
            &HullTtx::rudder_time, &HullTtx::visibility_factor, &HullTtx::visibility_factor_by_plane,
            &HullTtx::visibility_coef_fire, &HullTtx::visibility_coef_fire_by_plane, &HullTtx::visibility_coef_gk,
            &HullTtx::visibility_coef_gk_in_smoke, &HullTtx::visibility_factor_by_periscope, &HullTtx::flood_prob,
            &HullTtx::battery_capacity, &HullTtx::battery_regen_rate, &HullTtx::burn_nodes);
QH_ARCHIVED(EngineTtx, &EngineTtx::speed_coef);
QH_ARCHIVED(TorpedoLauncher, &TorpedoLauncher::shot_delay, &TorpedoLauncher::rotation_speed,
            &TorpedoLauncher::num_barrels, &TorpedoLauncher::ammo_switch_coeff, &TorpedoLauncher::ammo);
QH_ARCHIVED(Gun, &Gun::shot_delay, &Gun::rotation_speed, &Gun::num_barrels, &Gun::barrel_diameter,
            &Gun::ammo_switch_coeff, &Gun::min_radius, &Gun::ideal_radius, &Gun::ideal_distance, &Gun::radius_on_zero,
            &Gun::radius_on_delim, &Gun::radius_on_max, &Gun::delim, &Gun::ammo);
QH_ARCHIVED(GunGroup, &GunGroup::max_dist, &GunGroup::guns);
QH_ARCHIVED(StockSelection, &StockSelection::hull, &StockSelection::engine, &StockSelection::artillery,
            &StockSelection::torpedoes, &StockSelection::fire_control);
QH_ARCHIVED(TtxComponents, &TtxComponents::hulls, &TtxComponents::engines, &TtxComponents::torpedoes,
            &TtxComponents::artillery, &TtxComponents::secondaries, &TtxComponents::fire_controls,
            &TtxComponents::stock_selection);
QH_ARCHIVED(InnateSkillBreakpoint, &InnateSkillBreakpoint::health_fraction, &InnateSkillBreakpoint::modifiers);
QH_ARCHIVED(InnateSkill, &InnateSkill::skill_type, &InnateSkill::breakpoints);
QH_ARCHIVED(Vehicle, &Vehicle::level, &Vehicle::group, &Vehicle::abilities, &Vehicle::upgrades, &Vehicle::config_data,
            &Vehicle::model_path, &Vehicle::armor, &Vehicle::hit_locations, &Vehicle::permoflages,
            &Vehicle::camera_trajectories, &Vehicle::ttx_components, &Vehicle::innate_skills);
QH_ARCHIVED(Param, &Param::id, &Param::index, &Param::name, &Param::species, &Param::nation, &Param::data);

// The record images the cache format fixes.
static_assert(Codec<Param>::size == 368 && Codec<Param>::align == 8);
static_assert(RecordCodec<Param>::offset<5> == 48);
static_assert(Codec<ParamData>::size == 320 && Codec<ParamData>::align == 8);
static_assert(Codec<Vehicle>::size == 312);
static_assert(Codec<VehicleConfigData>::size == 72);
static_assert(Codec<HullUpgradeConfig>::size == 84);
static_assert(Codec<ComponentMounts>::size == 16);
static_assert(Codec<Mount>::size == 64);
static_assert(Codec<HitLocation>::size == 28);
static_assert(Codec<CameraTrajectory>::size == 100);
static_assert(Codec<std::pair<std::string, CameraTrajectory>>::size == 108);
static_assert(Codec<TtxComponents>::size == 132);
static_assert(Codec<HullTtx>::size == 128);
static_assert(Codec<TorpedoLauncher>::size == 40);
static_assert(Codec<GunGroup>::size == 16);
static_assert(Codec<Gun>::size == 104);
static_assert(Codec<InnateSkill>::size == 16);
static_assert(Codec<InnateSkillBreakpoint>::size == 12);
static_assert(Codec<CrewSkillModifier>::size == 40);
static_assert(Codec<CrewPersonality>::size == 116);
static_assert(Codec<CrewSkill>::size == 196);
static_assert(Codec<CrewSkillLogicTrigger>::size == 156);
static_assert(Codec<AbilityCategory>::size == 116);
static_assert(Codec<Modernization>::size == 60);
static_assert(Codec<Exterior>::size == 52);
static_assert(Codec<Projectile>::size == 216 && Codec<Projectile>::align == 8);
static_assert(Codec<std::pair<std::string, HullUpgradeConfig>>::size == 92);
static_assert(Codec<std::pair<std::string, HullTtx>>::size == 136);
static_assert(Codec<std::map<std::uint32_t, float>>::leaf_size == 48);
static_assert(Codec<std::map<std::uint32_t, float>>::inner_size == 68);
static_assert(Codec<std::map<std::string, float>>::leaf_size == 68);
static_assert(Codec<std::map<std::string, float>>::inner_size == 88);

}  // namespace dovuzeruro::game_params::archive

namespace dovuzeruro::game_params {

namespace {

constexpr std::string_view kLogTarget = "dovuzeruro::game_params::cache";
constexpr std::size_t kHeader = 8;

}  // namespace

std::expected<std::vector<std::uint8_t>, CacheError> ParamArchive::write(const std::vector<Param>& params) {
  using namespace archive;
  Writer w;
  std::vector<Codec<Param>::Resolver> rs(params.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (!Codec<Param>::serialize(w, params[i], rs[i])) return std::unexpected(CacheError{w.error});
  }
  w.pad(8);
  const std::size_t array = w.pos();
  w.buf.resize(array + params.size() * Codec<Param>::size, 0);
  for (std::size_t i = 0; i < params.size(); ++i) {
    const std::size_t at = array + i * Codec<Param>::size;
    Codec<Param>::resolve(w.buf.data() + at, at, rs[i], params[i]);
  }
  const std::size_t root = w.pos();
  w.buf.resize(root + 8, 0);
  put_rel(w.buf.data() + root, root, array);
  put_u32(w.buf.data() + root + 4, static_cast<std::uint32_t>(params.size()));
  if (w.buf.size() >= (std::size_t{1} << 31)) return std::unexpected(CacheError{"archive of 2^31 bytes or more"});
  return std::move(w.buf);
}

std::optional<std::vector<Param>> ParamArchive::read(std::span<const std::uint8_t> payload) {
  using namespace archive;
  if (payload.size() < 8 || payload.size() >= (std::size_t{1} << 31)) return std::nullopt;
  const std::size_t root = payload.size() - 8;
  if (root % 4 != 0) return std::nullopt;
  Checker c;
  c.data = payload.data();
  c.size = payload.size();
  c.end = root;
  auto array = c.target(root, root);
  const std::uint32_t count = c.u32(root + 4);
  // The writer puts the record array right before the root, and an empty list alone: this keeps a
  // payload cut anywhere from passing as a shorter list.
  if (!array || (count == 0 && payload.size() != 8)) return std::nullopt;
  if (count > root / Codec<Param>::size || *array + std::size_t{count} * Codec<Param>::size != root) {
    return std::nullopt;
  }
  if (!check_array<Param>(c, *array, count)) return std::nullopt;

  Converter v;
  v.data = payload.data();
  std::vector<Param> out;
  convert_array(v, *array, count, out);
  return out;
}

std::expected<std::vector<std::uint8_t>, CacheError> GameParamsCache::build(const std::vector<Param>& params) {
  auto payload = ParamArchive::write(params);
  if (!payload) return std::unexpected(CacheError{"failed to serialize game params: " + payload.error().message});
  std::vector<std::uint8_t> out;
  out.reserve(payload->size() + kHeader);
  out.insert(out.end(), GAME_PARAMS_CACHE_MAGIC.begin(), GAME_PARAMS_CACHE_MAGIC.end());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(GAME_PARAMS_CACHE_VERSION >> (8 * i)));
  out.insert(out.end(), payload->begin(), payload->end());
  return out;
}

std::optional<std::vector<Param>> GameParamsCache::validate(std::span<const std::uint8_t> bytes) {
  auto log = krev_core::logging::get(kLogTarget);
  if (bytes.size() < kHeader) {
    log->debug("game-params cache rejected: byte sequence shorter than header");
    return std::nullopt;
  }
  if (!std::equal(GAME_PARAMS_CACHE_MAGIC.begin(), GAME_PARAMS_CACHE_MAGIC.end(), bytes.begin())) {
    log->debug("game-params cache rejected: missing KUGP magic (pre-versioned format)");
    return std::nullopt;
  }
  const std::uint32_t version = std::uint32_t{bytes[4]} | std::uint32_t{bytes[5]} << 8 | std::uint32_t{bytes[6]} << 16 |
                                std::uint32_t{bytes[7]} << 24;
  if (version != GAME_PARAMS_CACHE_VERSION) {
    log->debug("game-params cache rejected: format version mismatch file_version={} current={}", version,
               GAME_PARAMS_CACHE_VERSION);
    return std::nullopt;
  }
  return ParamArchive::read(bytes.subspan(kHeader));
}

std::optional<std::vector<Param>> GameParamsCache::read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  if (in.bad()) return std::nullopt;
  return validate(bytes);
}

std::expected<void, CacheError> GameParamsCache::write_file(const std::filesystem::path& path,
                                                            const std::vector<Param>& params) {
  auto bytes = build(params);
  if (!bytes) return std::unexpected(bytes.error());
  // A unique sibling, flushed and renamed over the target: a crash leaves the old file or the new one.
  std::random_device rd;
  const std::filesystem::path tmp =
      path.parent_path() / (path.filename().string() + "." + std::to_string(rd()) + std::to_string(rd()) + ".tmp");
  std::FILE* f = std::fopen(tmp.c_str(), "wbx");
  if (f == nullptr) return std::unexpected(CacheError{"cannot create " + tmp.string()});
  const bool written = std::fwrite(bytes->data(), 1, bytes->size(), f) == bytes->size() && std::fflush(f) == 0 &&
                       ::fsync(fileno(f)) == 0;
  const bool closed = std::fclose(f) == 0;
  std::error_code ec;
  if (!written || !closed) {
    std::filesystem::remove(tmp, ec);
    return std::unexpected(CacheError{"cannot write " + tmp.string()});
  }
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return std::unexpected(CacheError{"cannot replace " + path.string()});
  }
  return {};
}

std::filesystem::path game_params_cache_path(const std::filesystem::path& folder, std::uint32_t build) {
  return folder / ("game_params_" + std::to_string(build) + ".bin");
}

namespace {

std::optional<std::uint32_t> build_of(std::string_view name) {
  if (!name.starts_with("game_params_") || !name.ends_with(".bin")) return std::nullopt;
  std::string_view digits = name.substr(12, name.size() - 12 - 4);
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (v > 0xFFFFFFFFULL) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

template <class Pred>
void remove_matching(const std::filesystem::path& folder, Pred&& doomed) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file(ec) && doomed(name)) std::filesystem::remove(entry.path(), ec);
  }
}

}  // namespace

void cleanup_stale_caches(const std::filesystem::path& folder, std::span<const std::uint32_t> keep) {
  remove_matching(folder, [&](const std::string& name) {
    if (name == "game_params.bin") return true;
    auto build = build_of(name);
    return build && std::find(keep.begin(), keep.end(), *build) == keep.end();
  });
}

void clear_all_game_params_caches(const std::filesystem::path& folder) {
  remove_matching(folder, [](const std::string& name) {
    return name == "game_params.bin" || (name.starts_with("game_params_") && name.ends_with(".bin"));
  });
}

}  // namespace dovuzeruro::game_params
