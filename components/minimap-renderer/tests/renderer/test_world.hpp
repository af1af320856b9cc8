/*
 * Builds battle worlds and game parameters in memory, so that a frame-builder test can state a
 * scene in a few calls. A test fills a TestWorld through add_player, add_vehicle, place and
 * set_transform, which tie their data together by the same game entity id, and then takes a view
 * of it. The parameter set from test_params uses the same numeric ids as the players' ships, so
 * the two sides agree without a data file. The remaining helpers switch drawing options off and
 * sort the resulting draw commands by kind or by builder step.
 */
#pragma once
// A battle world built by hand for frame-builder tests, and a small parameter set.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/pickle/value.hpp"
#include "krev_battle_world/ingest/index.hpp"
#include "krev_battle_world/view.hpp"
#include "krev_minimap_renderer/renderer/minimap_renderer.hpp"

namespace mm_test {

namespace gp = dovuzeruro::game_params;
namespace bw = krev_battle_world;
using krev_core::EntityId;

// Index and name are the same for every ship, so only the id and the species tell two of them
// apart. species() returns a view into this object's own string, which is valid only while the
// object lives.
class FakeShip final : public krev_replays::analyzer::ShipParam {
 public:
  FakeShip(std::uint64_t id, std::string species) : id_(id), species_(std::move(species)) {}
  krev_core::GameParamId id() const override { return krev_core::GameParamId(id_); }
  std::string_view index() const override { return "PXSX001"; }
  std::string_view name() const override { return "ship"; }
  std::string_view species() const override { return species_; }

 private:
  std::uint64_t id_;
  std::string species_;
};

// Each of these ids has exactly one entry in test_params. A new constant needs its own entry there
// before a test can look it up.
inline constexpr std::uint64_t kDestroyer = 100;
inline constexpr std::uint64_t kSubmarine = 101;
inline constexpr std::uint64_t kApShell = 200;
inline constexpr std::uint64_t kHeShell = 201;
inline constexpr std::uint64_t kSmallShell = 202;
inline constexpr std::uint64_t kDrop = 300;
inline constexpr std::uint64_t kOtherDrop = 301;
inline constexpr std::uint64_t kAirDefence = 400;
inline constexpr std::uint64_t kComplex = 401;
inline constexpr std::uint64_t kRadar = 500;
inline constexpr std::uint64_t kHydro = 501;

// The index is made from the id, so param(500, ...) gets "PX500" whatever its name is. An absent
// species stays absent in the result, as the two abilities need.
inline gp::Param param(std::uint64_t id, std::string name, std::optional<gp::Species> species, gp::ParamData data) {
  return {gp::GameParamId{id},
          "PX" + std::to_string(id),
          std::move(name),
          species ? std::optional(gp::ParamSpecies{*species}) : std::nullopt,
          "USA",
          std::move(data)};
}

// Sets only the ammunition type and the diameter; the other fields keep their defaults.
inline gp::Projectile projectile(std::string ammo, float diameter) {
  gp::Projectile p;
  p.ammo_type = std::move(ammo);
  p.bullet_diametr = diameter;
  return p;
}

inline gp::AbilityCategory ability_variant(std::string type, std::optional<float> dist_ship) {
  gp::AbilityCategory v;
  v.consumable_type = std::move(type);
  v.dist_ship = dist_ship;
  return v;
}

// The entries refer to each other by text, so a renamed string must change in both places. The
// destroyer's slot names the ability "PCY001_Radar" and its variant "RadarVariant"; the first is
// the name, not the index, of entry kRadar, and the second is a key of that ability's categories.
// In the same way "Small_HE" is the name of kSmallShell. The submarine is a default vehicle, for
// tests of a ship without abilities or secondary ammunition.
inline std::shared_ptr<gp::GameMetadataProvider> test_params() {
  gp::Vehicle destroyer;
  destroyer.abilities = std::vector<gp::AbilitySlot>{{{"PCY001_Radar", "RadarVariant"}}, {{"PCY002_Hydro", "H"}}};
  // config_data has to hold a value before the next statement reaches through it.
  destroyer.config_data = gp::VehicleConfigData{};
  destroyer.config_data->secondary_battery_ammo = {"Small_HE"};
  const gp::Projectile ap = projectile("AP", 0.46F);
  const gp::Projectile he = projectile("HE", 0.15F);
  const gp::Projectile small = projectile("HE", 0.1F);
  gp::Ability radar;
  radar.categories["RadarVariant"] = ability_variant("rls", 300.0F);
  gp::Ability hydro;
  // No ship distance is given here, unlike the 300 of the radar, so both the present and the
  // absent case are covered.
  hydro.categories["H"] = ability_variant("hydrophone", std::nullopt);
  return gp::GameMetadataProvider::from_parts(
      {param(kDestroyer, "Destroyer_Ship", gp::Species::Destroyer, destroyer),
       param(kSubmarine, "Sub_Ship", gp::Species::Submarine, gp::Vehicle{}),
       param(kApShell, "Big_AP", gp::Species::Artillery, ap), param(kHeShell, "Mid_HE", gp::Species::Artillery, he),
       param(kSmallShell, "Small_HE", gp::Species::Artillery, small),
       param(kDrop, "Drop_A", gp::Species::Drop, gp::Drop{"speed_active", "speed_inactive", 2}),
       param(kOtherDrop, "Drop_B", gp::Species::Drop, gp::Drop{"heal_active", "heal_inactive", 1}),
       param(kAirDefence, "AA_Building", gp::Species::AntiAircraft, gp::Building{}),
       param(kComplex, "Complex_Building", gp::Species::Complex, gp::Building{}),
       param(kRadar, "PCY001_Radar", std::nullopt, radar), param(kHydro, "PCY002_Hydro", std::nullopt, hydro)},
      {});
}

// The defaults describe a human player in a destroyer. Ship and species are independent: setting
// ship to kSubmarine leaves species at "Destroyer" unless it is set too. Two players need
// different entity values, because add_player stores them under that id.
struct PlayerSpec {
  std::uint32_t entity = 0;
  std::uint32_t relation = 1;
  std::string name{};
  std::int64_t team = 0;
  std::uint64_t ship = kDestroyer;
  std::string species = "Destroyer";
  std::string clan{};
  std::uint32_t clan_colour = 0;
  std::int64_t division = 0;
  bool bot = false;
  std::int64_t max_health = 0;  // as the player list announces it
};

struct TestWorld {
  bw::ComponentWorld world;
  std::optional<bw::ViewCache> cache;
  dovuzeruro::rpc::GameType game_type = dovuzeruro::rpc::GameType::RandomBattle;

  // The first call builds the cache and each call refreshes it, so a test may change the world
  // between two calls and see the change in the next view. The views share this one cache; take a
  // new view after a change instead of keeping an old one.
  bw::WorldView view() {
    if (!cache) {
      cache = bw::ViewCache::build(world);
    }
    cache->refresh(world);
    return bw::WorldView(game_type, world, *cache);
  }

  bw::Entity entity(std::uint32_t id) { return bw::entity_for_game_id(world, EntityId(id)); }

  // Stores the player under its entity id and returns the same shared object, so the caller and
  // the world hold one player, not two copies.
  std::shared_ptr<krev_replays::analyzer::ReplayPlayer> add_player(const PlayerSpec& spec) {
    krev_replays::analyzer::PlayerStateData state;
    state.entity_id = EntityId(spec.entity);
    state.username = spec.name;
    state.clan = spec.clan;
    state.team_id = spec.team;
    state.is_bot = spec.bot;
    state.max_health = spec.max_health;
    // A bot gets no human properties, and the division travels only inside them, so a division set
    // on a bot's spec has no effect.
    if (!spec.bot) state.human_properties = krev_replays::analyzer::HumanProperties{1, spec.division, true, true};
    // Zero means that the player state carries no "clanColor" key at all, which is a different
    // case from a key with the value zero.
    if (spec.clan_colour != 0) {
      state.raw_with_names["clanColor"] =
          std::make_shared<const dovuzeruro::pickle::Value>(std::int64_t{spec.clan_colour});
    }
    auto player = std::make_shared<krev_replays::analyzer::ReplayPlayer>(
        state, std::make_shared<FakeShip>(spec.ship, spec.species), spec.relation);
    world.res_mut<bw::BattlePlayers>()[EntityId(spec.entity)] = player;
    return player;
  }

  void add_vehicle(std::uint32_t id, krev_replays::analyzer::VehicleProps props) {
    world.insert(entity(id), bw::VehicleState{std::move(props)});
  }
  // A placement at world (x, z), heading in degrees.
  void place(std::uint32_t id, float x, float z, float heading = 0, bool visible = true) {
    world.insert(entity(id), bw::MinimapPlacement{std::nullopt, packed(x), packed(z), heading, 0, visible, false});
  }
  // Stores world units as they are, while place stores the packed form. The two write separate
  // components, so a test of a ship with both must call both.
  void set_transform(std::uint32_t id, float x, float z, float yaw = 0) {
    world.insert(entity(id), bw::Transform3d{{x, 0, z}, {yaw, 0, 0}, 0});
  }
  void set_clock(float clock) { world.res_mut<bw::BattleClock>().value = clock; }

  // The packed value that decodes to about `world` units.
  static float packed(float world_units) {
    // Maps -2500 to -1.5 and 2500 to about 2.498; the centre, 0, gives 0.5 * 2047 / 512 - 1.5,
    // about 0.499. The sum is done in double and narrowed once at the end, which keeps the
    // rounding error small.
    return static_cast<float>((static_cast<double>(world_units) + 2500.0) / 5000.0 * 2047.0 / 512.0 - 1.5);
  }
};

inline krev_core::GameVersion test_version() { return krev_core::GameVersion{}; }

// Starts from the default options and clears the show flags listed here, so a test can turn on
// just the one it is about. A flag added to the options but not to this list would keep its
// default and could put extra commands into those tests.
inline krev_minimap_renderer::MinimapOptions all_off() {
  krev_minimap_renderer::MinimapOptions o;
  o.show_hp_bars = o.show_tracers = o.show_torpedoes = o.show_planes = o.show_smoke = o.show_score = false;
  o.show_timer = o.show_kill_feed = o.show_player_names = o.show_ship_names = o.show_capture_points = false;
  o.show_buildings = o.show_weather_zones = o.show_camera_direction = o.show_consumables = false;
  o.show_armament = o.show_trails = o.show_dead_trails = o.show_speed_trails = o.show_ship_config = false;
  o.show_dead_ship_names = o.show_battle_result = o.show_buffs = o.show_chat = o.show_advantage = false;
  o.show_score_timer = o.show_stats_panel = o.show_team_rosters = false;
  return o;
}

// The builder step each variant belongs to; a frame's steps never go back.
inline int step_of(std::size_t variant) {
  constexpr int steps[] = {5,  5, 5, 5, 6, 7,  10, 10, 12, 3,  3,  11, 9,  8,  13, 14, 13, 14,
                           15, 4, 2, 1, 1, 18, 18, 16, 17, 18, 19, 19, 19, 19, 19, 20, 0};
  // A new draw command does not compile here until the table has a step for it. Only the count is
  // checked: the table follows the order of the variants, so reordering them means reordering the
  // steps as well. For example, variant 0 belongs to step 5 and variant 18 to step 15. The index
  // itself is not checked at run time.
  static_assert(std::size(steps) == krev_minimap_renderer::kDrawCommandVariants);
  return steps[variant];
}

// The commands of one variant, in list order.
template <class T>
std::vector<T> of_kind(const krev_minimap_renderer::DrawCommandList& list) {
  // The matches are copied, so the result stays valid after the list is gone.
  std::vector<T> out;
  for (const auto& c : list) {
    if (const T* t = c.get_if<T>()) out.push_back(*t);
  }
  return out;
}

// A ship's properties with its health and team.
inline krev_replays::analyzer::VehicleProps ship_props(float health, float max_health, std::int8_t team = 0,
                                                       std::uint64_t ship = kDestroyer) {
  krev_replays::analyzer::VehicleProps p;
  p.health = health;
  p.max_health = max_health;
  p.team_id = team;
  p.ship_params_id = krev_core::GameParamId(ship);
  return p;
}

}  // namespace mm_test
