/*
 * Plain value types that hold one parameter record each. A Param carries the identity of the
 * record, and its ParamData variant holds the payload, whose active alternative says which kind of
 * record it is. One macro list generates both the variant and the table of kind names, so the
 * index of the variant can be used directly as an index into that table. Records own their strings
 * and containers; the one shared part is a crew's skill table, held through a pointer to const.
 * Equality goes member by member, except in Crew, which looks through that pointer. Exact float
 * comparison applies throughout, so a record that holds a NaN does not even equal itself.
 */
#pragma once
// The typed game-parameter records built from GameParams.data. Field order is declaration order:
// exports write fields in this order and the cache archive lays them out in it.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "krev_core/enum_table.hpp"

namespace dovuzeruro::game_params {

// A parameter's numeric id: the unsigned 64-bit pattern of its "id".
struct GameParamId {
  // Being a bit pattern, a negative id turns into a large value: -1 is held as
  // 18446744073709551615. Ordering is therefore unsigned, and such an id sorts after the small
  // positive ones.
  std::uint64_t value = 0;
  // Defaulting the three-way comparison also supplies ==, which unordered containers need beside
  // the hash specialised at the end of the file.
  friend auto operator<=>(const GameParamId&, const GameParamId&) = default;
};

// The 86 parameter species with the game's own names, in value order.
enum class Species : std::uint8_t {
  // The first member has value 0, so a value-initialised Species is AAircraft and not Null.
  AAircraft,
  AbilitiesUnit,
  AirBase,
  AirCarrier,
  Airship,
  AntiAircraft,
  Artillery,
  ArtilleryUnit,
  Auxiliary,
  Battleship,
  Bomb,
  Bomber,
  BuildingType,
  Camoboost,
  Camouflage,
  Campaign,
  CoastalArtillery,
  CollectionAlbum,
  CollectionCard,
  Complex,
  Cruiser,
  DCharge,
  DeathSettings,
  DepthCharge,
  Destroyer,
  Dive,
  DiveBomberTypeUnit,
  DogTagDoll,
  DogTagItem,
  DogTagSlotsScheme,
  DogTagUnique,
  Drop,
  DropVisual,
  EngineUnit,
  Ensign,
  Event,
  Fake,
  Fighter,
  FighterTypeUnit,
  FireControl,
  Flags,
  FlightControlUnit,
  Generator,
  GlobalWeather,
  Globalboost,
  Hull,
  HullUnit,
  IndividualTask,
  Laser,
  LocalWeather,
  MSkin,
  Main,
  MapBorder,
  Military,
  Mine,
  Mission,
  Modifier,
  Multiboost,
  NewbieQuest,
  Operation,
  Permoflage,
  PlaneTracer,
  PrimaryWeaponsUnit,
  RayTower,
  Rocket,
  Scout,
  Search,
  Secondary,
  SecondaryWeaponsUnit,
  SensorTower,
  Sinking,
  Skin,
  Skip,
  SkipBomb,
  SkipBomberTypeUnit,
  SonarUnit,
  SpaceStation,
  Submarine,
  SuoUnit,
  Task,
  Torpedo,
  TorpedoBomberTypeUnit,
  TorpedoesUnit,
  Upgrade,
  Wave,
  // A real member with value 85. It is a species the data can name, which is different from an
  // empty optional, where no species was given or recognised.
  Null,
};
// One more than the value of the last member, Null (85). The number is written by hand, so it has
// to change together with the enum.
inline constexpr std::size_t kSpeciesCount = 86;

// The game's name ("Fire control" for FireControl, "null" for Null).
std::string_view species_name(Species species);
// The member identifier as exports write it ("FireControl", "Null").
std::string_view species_identifier(Species species);
// An empty result means the text names no member; ParamSpecies exists so that such text can still
// be kept.
std::optional<Species> species_from_name(std::string_view name);

// Separate from Species although several names occur in both. The values differ (Main is 0 here
// but 51 in Species), so convert by name and never by casting the number.
enum class MountSpecies : std::uint8_t {
  Main,
  Secondary,
  AAircraft,
  Torpedo,
  DCharge,
  FireControl,
  Search,
  MissileGun,
  Decoration,
};
// Mount holds the species as a plain optional of this enum, so unlike in ParamSpecies there is no
// place to keep a text that names no member.
std::optional<MountSpecies> mount_species_from_name(std::string_view name);
std::string_view mount_species_identifier(MountSpecies species);

// A known species, or the species text as read when it names none.
struct ParamSpecies {
  // Default construction picks the first alternative with value 0, so an untouched ParamSpecies
  // reads as the known species AAircraft. Use the optional around it in Param to express absence.
  std::variant<Species, std::string> value;
  // Gives null when the variant holds text. The pointer refers into this object, so it must not be
  // used after the object is reassigned or destroyed.
  const Species* known() const { return std::get_if<Species>(&value); }
  const std::string* unknown() const { return std::get_if<std::string>(&value); }
  // Different alternatives are never equal: the text "Cruiser" does not equal Species::Cruiser, so
  // a recognised name should be stored as the enum value.
  friend bool operator==(const ParamSpecies&, const ParamSpecies&) = default;
};

// One named modifier with a value per ship species.
struct CrewSkillModifier {
  std::string name;
  // The six values start at 1.0, the same number value_for_species gives for a species outside the
  // six, so a species left unset and one without a field read alike.
  float aircraft_carrier = 1.0F;
  float auxiliary = 1.0F;
  float battleship = 1.0F;
  float cruiser = 1.0F;
  float destroyer = 1.0F;
  float submarine = 1.0F;
  std::vector<std::string> excluded_consumables;

  static CrewSkillModifier uniform(std::string name, float value, std::vector<std::string> excluded);
  // The value for one of the six ship species; 1.0 for any other species.
  float value_for_species(Species species) const;
  friend bool operator==(const CrewSkillModifier&, const CrewSkillModifier&) = default;
};
using ModifierEntry = CrewSkillModifier;

struct TriggerPoint {
  float x = 0;
  float y = 0;
  friend bool operator==(const TriggerPoint&, const TriggerPoint&) = default;
};

struct CountModifierStep {
  std::uint32_t count = 0;
  // A whole list of modifiers belongs to each count, so one step can change several values at
  // once.
  std::vector<CrewSkillModifier> modifiers;
  friend bool operator==(const CountModifierStep&, const CountModifierStep&) = default;
};
using CountModifiers = CountModifierStep;

struct CrewSkillLogicTrigger {
  // Counts are kept in 32 bits, as the cache archive stores them, so both load paths agree.
  std::optional<std::uint32_t> burn_count;
  std::optional<float> change_priority_target_penalty;
  std::optional<std::string> consumable_type;
  std::optional<float> cooling_delay;
  std::vector<TriggerPoint> cooling_interpolator;
  // The order of the steps is part of the value: two triggers with the same steps in a different
  // order compare unequal.
  std::vector<CountModifierStep> count_to_modifier;
  std::optional<float> damage_value;
  std::optional<std::string> divider_type;
  std::optional<float> divider_value;
  std::optional<float> duration;
  std::optional<float> energy_coeff;
  std::optional<std::uint32_t> flood_count;
  std::optional<float> health_factor;
  std::vector<TriggerPoint> heat_interpolator;
  // Absent and present but empty are different states and compare unequal; code that only wants to
  // iterate must test for presence first.
  std::optional<std::vector<CrewSkillModifier>> modifiers;
  std::optional<std::string> trigger_desc_ids;
  std::optional<std::string> trigger_type;
  friend bool operator==(const CrewSkillLogicTrigger&, const CrewSkillLogicTrigger&) = default;
};

struct SkillTier {
  // An 8-bit unsigned integer is a character type to iostreams, so convert a tier to a wider
  // integer before printing it, or 3 comes out as a control character.
  std::uint8_t aircraft_carrier = 0;
  std::uint8_t auxiliary = 0;
  std::uint8_t battleship = 0;
  std::uint8_t cruiser = 0;
  std::uint8_t destroyer = 0;
  std::uint8_t submarine = 0;
  friend bool operator==(const SkillTier&, const SkillTier&) = default;
};

struct CrewSkill {
  std::string internal_name;
  std::optional<CrewSkillLogicTrigger> logic_trigger;
  bool can_be_learned = false;
  bool is_epic = false;
  // Separate from logic_trigger->modifiers: a skill can have either list, both or neither, so code
  // that collects all modifiers of a skill has to look at both.
  std::optional<std::vector<CrewSkillModifier>> modifiers;
  std::uint32_t skill_type = 0;
  SkillTier tier;
  bool ui_treat_as_trigger = false;
  friend bool operator==(const CrewSkill&, const CrewSkill&) = default;
};

struct CrewPersonalityShips {
  std::vector<std::string> groups;
  std::vector<std::string> nation;
  std::vector<std::string> peculiarity;
  std::vector<std::string> ships;
  friend bool operator==(const CrewPersonalityShips&, const CrewPersonalityShips&) = default;
};

struct CrewPersonality {
  bool can_reset_skills_for_free = false;
  std::uint32_t cost_credits = 0;
  std::uint32_t cost_elite_xp = 0;
  std::uint32_t cost_gold = 0;
  std::uint32_t cost_xp = 0;
  // For this and the other optional flags, testing the optional asks whether the flag was given,
  // not whether it is true. An optional holding false still tests as true, so dereference it or
  // use value_or(false).
  std::optional<bool> has_custom_background;
  std::optional<bool> has_overlay;
  std::optional<bool> has_rank;
  std::optional<bool> has_sample_voiceover;
  std::optional<bool> is_animated;
  std::optional<bool> is_person;
  std::optional<bool> is_retrainable;
  std::optional<bool> is_unique;
  std::optional<std::string> peculiarity;
  std::optional<std::uint32_t> permissions;
  std::string person_name;
  CrewPersonalityShips ships;
  std::optional<std::string> subnation;
  std::vector<std::string> tags;
  friend bool operator==(const CrewPersonality&, const CrewPersonality&) = default;
};

using SkillTable = std::shared_ptr<const std::vector<CrewSkill>>;

// Skill tables are reached through a pointer to const because share_crew_skill_tables lets equal
// tables of several crews point to one object. To change the skills of one crew, build a new table
// and replace the pointer.
struct Crew {
  std::uint32_t money_training_level = 0;
  CrewPersonality personality;
  SkillTable skills;  // null: the crew has no skill table
  // Skill tables compare by content, not by which share holds them.
  friend bool operator==(const Crew& a, const Crew& b) {
    // The null states are compared first, so after that test both pointers are null or neither is,
    // and checking a.skills alone protects both dereferences. A null table and an empty table are
    // unequal.
    return a.money_training_level == b.money_training_level && a.personality == b.personality &&
           ((a.skills == nullptr) == (b.skills == nullptr)) && (a.skills == nullptr || *a.skills == *b.skills);
  }
};

struct AbilityCategory {
  std::optional<std::string> special_sound_id;
  std::string consumable_type;
  std::string group;
  std::string icon_id;
  std::int32_t num_consumables = 0;
  float preparation_time = 0;
  float reload_time = 0;
  float work_time = 0;
  // The optional distances keep "not given" apart from 0, whereas the plain times above read 0 in
  // both cases.
  std::optional<float> dist_ship;
  std::optional<float> dist_torpedo;
  std::optional<float> hydrophone_wave_radius;
  std::optional<float> patrol_radius;
  std::optional<float> regeneration_hp_speed;
  std::optional<float> regeneration_hp_speed_units;
  // An ordered map, so iteration runs by name in byte order and is the same on each run, unlike
  // the unordered maps elsewhere in these records.
  std::map<std::string, float> effect_fields;
  std::vector<CrewSkillModifier> modifiers;
  friend bool operator==(const AbilityCategory&, const AbilityCategory&) = default;
};

struct Ability {
  bool can_buy = false;
  std::int32_t cost_credits = 0;
  std::int32_t cost_gold = 0;
  bool is_free = false;
  // Iteration order is unspecified and can differ between two equal maps. Output that must be
  // repeatable has to sort the keys first; equality does not depend on the order.
  std::unordered_map<std::string, AbilityCategory> categories;
  friend bool operator==(const Ability&, const Ability&) = default;
};

struct Achievement {
  bool is_group = false;
  bool one_per_battle = false;
  std::string ui_type;
  std::string ui_name;
  friend bool operator==(const Achievement&, const Achievement&) = default;
};

struct Modernization {
  std::vector<CrewSkillModifier> modifiers;
  // Empty when no slot is given, so that slot 0 stays usable as a number. Widen it before
  // streaming, as with the skill tiers.
  std::optional<std::uint8_t> slot;
  std::vector<std::uint32_t> ship_levels;
  std::vector<std::string> ship_types;
  std::vector<std::string> nations;
  std::vector<std::string> groups;
  std::vector<std::string> ships;
  std::vector<std::string> excludes;
  friend bool operator==(const Modernization&, const Modernization&) = default;
};

struct Exterior {
  std::optional<std::string> camouflage;
  std::optional<std::string> title;
  std::vector<CrewSkillModifier> modifiers;
  bool is_tileflage = false;
  std::optional<std::string> unpeculiar_camouflage;
  bool hidden = false;
  friend bool operator==(const Exterior&, const Exterior&) = default;
};

struct Unit {
  std::optional<std::string> uc_type;
  friend bool operator==(const Unit&, const Unit&) = default;
};

enum class AircraftCategory : std::uint8_t { Consumable, Airsupport, Controllable };

struct Aircraft {
  // The default is the last member, not value 0, so a default-constructed Aircraft differs from
  // one whose category was filled from a zero.
  AircraftCategory category = AircraftCategory::Controllable;
  std::string ammo_type;
  friend bool operator==(const Aircraft&, const Aircraft&) = default;
};

// One record serves all ammunition, so nearly every number is optional and a reader must check the
// ones it needs. GameMetadataProvider::projectile_ballistics builds its shell description from a
// parameter of this kind.
struct Projectile {
  std::string ammo_type;
  std::optional<float> max_dist;
  std::optional<float> bullet_diametr;
  std::optional<float> bullet_mass;
  std::optional<float> bullet_speed;
  std::optional<float> bullet_krupp;
  // Three states: absent, false and true. Testing the optional itself is true for a stored false.
  std::optional<bool> bullet_cap;
  std::optional<float> bullet_cap_normalize_max_angle;
  std::optional<float> bullet_detonator;
  std::optional<float> bullet_detonator_threshold;
  std::optional<float> bullet_ricochet_at;
  std::optional<float> bullet_always_ricochet_at;
  std::optional<float> alpha_piercing_he;
  std::optional<float> alpha_piercing_cs;
  std::optional<float> alpha_damage;
  std::optional<float> burn_prob;
  std::optional<float> uw_critical;
  std::optional<float> time_factor;
  std::optional<float> bullet_air_drag;
  std::optional<float> speed;
  std::optional<float> damage;
  std::optional<float> visibility_factor;
  // A list of float pairs in stored order; nothing in the type sorts it or rules out a repeated
  // first value.
  std::optional<std::vector<std::pair<float, float>>> distance_of_damage;
  std::optional<std::int64_t> torpedo_type;
  std::optional<std::vector<std::string>> ignore_classes;
  friend bool operator==(const Projectile&, const Projectile&) = default;
};

struct Drop {
  std::string marker_name_active;
  std::string marker_name_inactive;
  std::int64_t sorting = 0;
  friend bool operator==(const Drop&, const Drop&) = default;
};

struct Building {
  std::uint32_t level = 0;
  float health = 0;
  friend bool operator==(const Building&, const Building&) = default;
};

// ---- Ship records ----

enum class ComponentType : std::uint8_t {
  Hull,
  Artillery,
  Atba,
  AirDefense,
  Directors,
  Finders,
  Radars,
  Torpedoes,
  DepthCharges,
  AirArmament,
};
// Sets the length of the array below. If it is raised without a matching entry there, the code
// still compiles and the extra element becomes value 0, a second Hull.
inline constexpr std::size_t kComponentTypeCount = 10;
// Lists the members in enum order, so the element at position i has value i; this allows looping
// over all component types.
inline constexpr std::array<ComponentType, kComponentTypeCount> kComponentTypes = {
    ComponentType::Hull,         ComponentType::Artillery,  ComponentType::Atba,   ComponentType::AirDefense,
    ComponentType::Directors,    ComponentType::Finders,    ComponentType::Radars, ComponentType::Torpedoes,
    ComponentType::DepthCharges, ComponentType::AirArmament};
// The game key in a "components" dict ("airDefense"), also the serialized name.
std::string_view component_type_key(ComponentType type);
// "Main Battery", "AA", ...
std::string_view component_type_display_name(ComponentType type);

// Low 16 bits of the armor key to (high 16 bits to armor value).
using ArmorMap = std::unordered_map<std::uint32_t, std::map<std::uint32_t, float>>;

// With the key split described above, an armor key of 131103 (2 * 65536 + 31) is stored under
// material 31, layer 2. plate_thickness searches a turret's map first and falls back to the
// hull's, so a mount's map needs only its own plates.
struct Mount {
  std::string hp_name;
  std::string model_path;
  std::optional<ArmorMap> mount_armor;
  std::optional<MountSpecies> species;
  std::vector<std::array<float, 4>> pitch_dead_zones;
  std::vector<std::string> misc_filter;
  std::unordered_map<std::string, std::vector<std::string>> custom_miscs;
  friend bool operator==(const Mount&, const Mount&) = default;
};

struct ComponentMounts {
  std::string component_name;
  std::vector<Mount> mounts;
  friend bool operator==(const ComponentMounts&, const ComponentMounts&) = default;
};

struct HullUpgradeConfig {
  float detection_km = 0;
  float air_detection_km = 0;
  // Holds a single name per type, while component_alternatives can hold several for the same type.
  // That is why alternative_mounts is keyed by text and not by ComponentType, as mounts_by_type
  // is.
  std::unordered_map<ComponentType, std::string> component_names;
  std::optional<std::string> hull_model_path;
  std::optional<float> draft;
  std::optional<float> dock_y_offset;
  std::unordered_map<ComponentType, ComponentMounts> mounts_by_type;
  std::unordered_map<ComponentType, std::vector<std::string>> component_alternatives;
  std::unordered_map<std::string, ComponentMounts> alternative_mounts;
  friend bool operator==(const HullUpgradeConfig&, const HullUpgradeConfig&) = default;
};

struct VehicleConfigData {
  std::unordered_map<std::string, HullUpgradeConfig> hull_upgrades;
  // The suffix marks metres, while the detection ranges in HullUpgradeConfig are marked as
  // kilometres; scale by 1000 before comparing the two.
  std::optional<float> main_battery_m;
  std::optional<float> secondary_battery_m;
  // The ammunition sets drop duplicates and have no defined order; secondary_guns is a vector and
  // keeps both order and repeats.
  std::unordered_set<std::string> torpedo_ammo;
  std::unordered_set<std::string> main_battery_ammo;
  std::unordered_set<std::string> secondary_battery_ammo;
  std::vector<std::string> secondary_guns;
  friend bool operator==(const VehicleConfigData&, const VehicleConfigData&) = default;
};

struct HitLocation {
  float max_hp = 0;
  std::string hl_type;
  float regenerated_hp_part = 0;
  float thickness = 0;
  std::vector<std::string> splash_boxes;
  friend bool operator==(const HitLocation&, const HitLocation&) = default;
};

struct Trajectory {
  // The braces matter: without them a default-initialised Trajectory would hold indeterminate
  // floats, because std::array does not clear its elements by itself.
  std::array<std::array<float, 3>, 2> pos_center{};
  std::array<std::array<float, 2>, 2> semi_axes{};
  bool ignore_height_multiplier = false;
  friend bool operator==(const Trajectory&, const Trajectory&) = default;
};

struct CameraTrajectory {
  std::array<std::array<float, 3>, 2> pos_center{};
  std::array<std::array<float, 2>, 2> semi_axes{};
  std::string tags;
  bool ignore_height_multiplier = false;
  // Uses the smaller Trajectory type, which has no tags and no outer of its own, so nesting ends
  // after one level. An optional of CameraTrajectory could not be a member here, as the type is
  // still incomplete at this point.
  std::optional<Trajectory> outer;
  friend bool operator==(const CameraTrajectory&, const CameraTrajectory&) = default;
};

struct BurnNode {
  float probability = 0;
  float damage_fraction_per_sec = 0;
  float duration_secs = 0;
  friend bool operator==(const BurnNode&, const BurnNode&) = default;
};

struct HullTtx {
  // Each figure is optional so that a calculation can tell a missing input from a real 0 and leave
  // out a result it cannot derive.
  std::optional<float> health;
  std::optional<float> max_speed;
  std::optional<float> speed_coef;
  std::optional<float> turning_radius;
  std::optional<float> rudder_time;
  std::optional<float> visibility_factor;
  std::optional<float> visibility_factor_by_plane;
  std::optional<float> visibility_coef_fire;
  std::optional<float> visibility_coef_fire_by_plane;
  std::optional<float> visibility_coef_gk;
  std::optional<float> visibility_coef_gk_in_smoke;
  std::optional<float> visibility_factor_by_periscope;
  std::optional<float> flood_prob;
  std::optional<float> battery_capacity;
  std::optional<float> battery_regen_rate;
  std::vector<BurnNode> burn_nodes;
  friend bool operator==(const HullTtx&, const HullTtx&) = default;
};

struct EngineTtx {
  std::optional<float> speed_coef;
  friend bool operator==(const EngineTtx&, const EngineTtx&) = default;
};

struct TorpedoLauncher {
  std::optional<float> shot_delay;
  std::optional<float> rotation_speed;
  // A count, but kept as an optional float like the figures around it; convert it before using it
  // as an index or a loop bound.
  std::optional<float> num_barrels;
  std::optional<float> ammo_switch_coeff;
  std::vector<std::string> ammo;
  friend bool operator==(const TorpedoLauncher&, const TorpedoLauncher&) = default;
};

struct Gun {
  std::optional<float> shot_delay;
  std::optional<float> rotation_speed;
  std::optional<float> num_barrels;
  std::optional<float> barrel_diameter;
  std::optional<float> ammo_switch_coeff;
  std::optional<float> min_radius;
  std::optional<float> ideal_radius;
  std::optional<float> ideal_distance;
  std::optional<float> radius_on_zero;
  std::optional<float> radius_on_delim;
  std::optional<float> radius_on_max;
  std::optional<float> delim;
  std::vector<std::string> ammo;
  friend bool operator==(const Gun&, const Gun&) = default;
};

struct GunGroup {
  std::optional<float> max_dist;
  std::vector<Gun> guns;
  friend bool operator==(const GunGroup&, const GunGroup&) = default;
};

// Names are stored as copies, not as pointers into the maps of TtxComponents, so copying or moving
// the whole record keeps them valid. No type rule ties a name to an existing key, so look it up
// with find. Secondaries have no entry here.
struct StockSelection {
  std::optional<std::string> hull;
  std::optional<std::string> engine;
  std::optional<std::string> artillery;
  std::optional<std::string> torpedoes;
  std::optional<std::string> fire_control;
  friend bool operator==(const StockSelection&, const StockSelection&) = default;
};

struct TtxComponents {
  std::unordered_map<std::string, HullTtx> hulls;
  std::unordered_map<std::string, EngineTtx> engines;
  std::unordered_map<std::string, std::vector<TorpedoLauncher>> torpedoes;
  std::unordered_map<std::string, GunGroup> artillery;
  std::unordered_map<std::string, GunGroup> secondaries;
  std::unordered_map<std::string, float> fire_controls;
  StockSelection stock_selection;
  friend bool operator==(const TtxComponents&, const TtxComponents&) = default;
};

struct InnateSkillBreakpoint {
  // A fraction as named, so half health is 0.5 and not 50. The breakpoints stay in the order they
  // were stored in; sort them before relying on ascending health.
  float health_fraction = 0;
  std::vector<CrewSkillModifier> modifiers;
  friend bool operator==(const InnateSkillBreakpoint&, const InnateSkillBreakpoint&) = default;
};
using HealthBreakpoint = InnateSkillBreakpoint;

struct InnateSkill {
  std::string skill_type;
  std::vector<InnateSkillBreakpoint> breakpoints;
  friend bool operator==(const InnateSkill&, const InnateSkill&) = default;
};

// (ability name, category name) pairs of one consumable slot.
using AbilitySlot = std::vector<std::pair<std::string, std::string>>;

struct Vehicle {
  std::uint32_t level = 0;
  std::string group;
  // The outer vector is one element per slot, and each slot lists its choices. An absent list
  // differs from an empty one.
  std::optional<std::vector<AbilitySlot>> abilities;
  std::vector<std::string> upgrades;
  std::optional<VehicleConfigData> config_data;
  std::optional<std::string> model_path;
  std::optional<ArmorMap> armor;
  std::optional<std::unordered_map<std::string, HitLocation>> hit_locations;
  std::vector<std::string> permoflages;
  // A vector of pairs keeps the stored order and permits the same name twice, at the cost of a
  // linear search by name.
  std::vector<std::pair<std::string, CameraTrajectory>> camera_trajectories;
  std::optional<TtxComponents> ttx_components;
  std::vector<InnateSkill> innate_skills;
  friend bool operator==(const Vehicle&, const Vehicle&) = default;
};

// The kinds of typed payload, in the variant's order; a kind's name is its type's name.
#define DOVUZERURO_PARAM_DATA_KINDS(X) \
  X(Vehicle)                           \
  X(Crew)                              \
  X(Ability)                           \
  X(Achievement)                       \
  X(Modernization)                     \
  X(Exterior)                          \
  X(Unit)                              \
  X(Aircraft)                          \
  X(Projectile)                        \
  X(Drop)                              \
  X(Building)

// The typed payload; the variant index is the kind's tag.
#define DOVUZERURO_PARAM_DATA_TYPE(kind) , kind
using ParamData = krev_core::VariantOfRest<void DOVUZERURO_PARAM_DATA_KINDS(DOVUZERURO_PARAM_DATA_TYPE)>;
#undef DOVUZERURO_PARAM_DATA_TYPE
// Each expansion ends in a comma, which a braced list accepts after its last element. The type
// macro puts its comma in front instead, since template arguments allow no trailing one; the
// leading void gives that first comma something to follow.
#define DOVUZERURO_PARAM_DATA_NAME(kind) std::string_view(#kind),
// The element type and the length are deduced from the list, so a new kind needs only a line in
// the macro. Inserting it anywhere but at the end shifts the tags of the kinds after it.
inline constexpr std::array kParamDataKindNames = {DOVUZERURO_PARAM_DATA_KINDS(DOVUZERURO_PARAM_DATA_NAME)};
#undef DOVUZERURO_PARAM_DATA_NAME
// Stops the build if names and alternatives ever differ in number, which would make the unchecked
// index below wrong.
static_assert(kParamDataKindNames.size() == std::variant_size_v<ParamData>);
// For a Projectile the index is 8 and the result "Projectile". The variant must hold a value: one
// left valueless by an exception reports variant_npos, far outside the array.
inline std::string_view param_data_kind_name(const ParamData& data) { return kParamDataKindNames[data.index()]; }

struct Param {
  GameParamId id;
  std::string index;
  std::string name;
  // Three cases to handle: no species at all, a known one, or text that names none.
  std::optional<ParamSpecies> species;
  std::string nation;
  // A default-constructed Param holds an empty Vehicle, the first alternative, so set the payload
  // before judging a record by its kind.
  ParamData data;
  friend bool operator==(const Param&, const Param&) = default;
};

using SharedParam = std::shared_ptr<const Param>;

}  // namespace dovuzeruro::game_params

// Lets GameParamId be the key of an unordered_map without naming a hasher. It stands outside the
// project namespace because a std template cannot be specialised from within it, and it must be
// visible wherever such a map is used.
template <>
struct std::hash<dovuzeruro::game_params::GameParamId> {
  std::size_t operator()(const dovuzeruro::game_params::GameParamId& id) const noexcept {
    // Hashes the one field that equality compares, so equal ids have equal hashes; a field added
    // to GameParamId would call for a second look here.
    return std::hash<std::uint64_t>{}(id.value);
  }
};
