// The fire-chance analysis of a large battle: 10,000 hits of ours on 24 targets, 5,000 burn changes and
// 500 SetFire ribbons (target: 50 ms).

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dovuzeruro/game_params/provider.hpp"
#include "krev_replay_insights/fire_chance/analysis.hpp"

namespace {

namespace gp = dovuzeruro::game_params;
namespace fc = krev_replay_insights::fire_chance;

// The id that ties the hits to the shell: Lookup answers to it and each generated hit carries it
// as its ammunition.
constexpr std::uint64_t kHe = 1000;
constexpr std::uint32_t kTargets = 24;

// Game data with a single shell in it. Only a look-up by id can succeed; those by index or name
// find nothing and the list of params is empty. The shell is made once in the constructor, so a
// look-up costs no more than a shared pointer copy.
class Lookup final : public gp::GameParamLookup {
 public:
  Lookup() {
    gp::Param shell;
    shell.id = gp::GameParamId{kHe};
    shell.name = "HE_SHELL";
    gp::Projectile projectile;
    projectile.burn_prob = 0.1F;
    projectile.bullet_diametr = 0.203F;
    shell.data = projectile;
    he_ = std::make_shared<const gp::Param>(shell);
  }
  std::optional<gp::SharedParam> game_param_by_id(gp::GameParamId id) const override {
    if (id.value == kHe) return he_;
    return std::nullopt;
  }
  std::optional<gp::SharedParam> game_param_by_index(std::string_view) const override { return std::nullopt; }
  std::optional<gp::SharedParam> game_param_by_name(std::string_view) const override { return std::nullopt; }
  std::span<const gp::SharedParam> params() const override { return {}; }

 private:
  gp::SharedParam he_;
};

// Owns all the data that the context refers to. The generator has a fixed seed and its draws are
// taken in sequence, so adding or moving one draw changes every value after it.
struct Battle {
  Lookup lookup;
  krev_replay_insights::player_build::BuildInventory build;
  std::vector<std::string> main{"HE_SHELL"};
  std::vector<std::string> secondary;
  fc::FireTargets targets;
  std::vector<fc::FireHit> hits;
  std::vector<krev_battle_world::RibbonRecord> ribbons;
  std::vector<krev_battle_world::BurnChange> burns;
  std::map<fc::EntityId, std::vector<krev_battle_world::ConsumableActivation>> activations;
  krev_battle_world::EntityPresence presence;
  // Four positions, one for each section coefficient of a target; section indices 0 to 3 count
  // along this list.
  std::vector<float> sections{-45.0F, -15.0F, 15.0F, 45.0F};

  Battle() {
    gp::Param ship;
    gp::Vehicle vehicle;
    vehicle.level = 8;
    ship.data = vehicle;
    build.ship = std::make_shared<const gp::Param>(ship);
    build.species = gp::Species::Cruiser;
    std::mt19937 rng(7);
    for (std::uint32_t t = 0; t < kTargets; ++t) {
      const fc::EntityId id(100 + t);
      fc::FireTarget target;
      target.entity = id;
      // 24 targets over 12 names, so each name is shared by two of them: targets 0 and 12 are both
      // SHIP0.
      target.grouping_name = "SHIP" + std::to_string(t % 12);
      target.hull_model_path = "hull.model";
      target.section_coefficients = {1.0F, 1.0F, 1.0F, 1.0F};
      krev_battle_world::ConsumableEntry party;
      party.kind = dovuzeruro::rpc::ConsumableType::crashCrew;
      party.work_time = 15.0F;
      party.reload_time = 60.0F;
      target.consumables = {party};
      target.fate = fc::TargetFate::Survived;
      target.middle_split = fc::MiddleSplit::Separate;
      targets.emplace(id, target);
      presence.intervals[id] = {{0.0F, 1200.0F}};
      for (int k = 0; k < 4; ++k) {
        // Activations at 100, 350, 600 and 850 seconds. The gap of 250 exceeds the 15 of work and
        // 60 of reload together, so they never overlap, and they are already in time order.
        activations[id].push_back({dovuzeruro::rpc::ConsumableType::crashCrew, {}, 100.0F + 250.0F * k, 15.0F});
      }
    }
    // Stays within the presence interval of 0 to 1200 seconds, so no event falls where its target
    // is absent.
    std::uniform_real_distribution<float> time(20.0F, 1200.0F);
    std::uniform_int_distribution<std::uint32_t> target(0, kTargets - 1);
    std::uniform_int_distribution<int> section(0, 3);
    // Each value is the entry of `sections` with the same index divided by 15, for example -45 /
    // 15 = -3. A change to one list has to keep this ratio in the other.
    constexpr std::array<float, 4> kSectionX = {-3.0F, -1.0F, 1.0F, 3.0F};
    for (int i = 0; i < 10'000; ++i) {
      fc::FireHit h;
      h.kind = fc::HitKind::HIT_ENTITY;
      h.hit_type = fc::ShellHitType::SHELL_HIT_TYPE_NORMAL;
      h.impact = {kSectionX[static_cast<std::size_t>(section(rng))], 0.0F, 0.0F};
      h.has_extras = true;
      h.ammunition = gp::GameParamId{kHe};
      // Has to be the same entity as the context's attacker for the hits to count as ours.
      h.shooter = fc::EntityId(1);
      h.victim_pose = fc::VictimPoseAtHit{};
      h.time = time(rng);
      h.victim = fc::EntityId(100 + target(rng));
      hits.push_back(h);
    }
    // The times are drawn at random, so each of the three event lists is sorted afterwards to run
    // in clock order.
    std::ranges::sort(hits, {}, &fc::FireHit::time);
    for (int i = 0; i < 5'000; ++i) {
      // One bit per section: section 2 gives 1 << 2 = 4.
      const auto bit = static_cast<std::uint16_t>(1U << section(rng));
      burns.push_back({fc::EntityId(100 + target(rng)), time(rng), 0, bit});
    }
    std::ranges::sort(burns, {}, &krev_battle_world::BurnChange::clock);
    // Ribbon times are drawn independently of the burn changes, so a ribbon has no burn that was
    // made to match it.
    for (int i = 0; i < 500; ++i) ribbons.push_back({1, time(rng), dovuzeruro::rpc::RibbonKind::Burn});
    std::ranges::sort(ribbons, {}, &krev_battle_world::RibbonRecord::clock);
  }

  // The result holds pointers into this object, and its section look-up captures `this`. The
  // Battle must therefore outlive the context and stay where it is.
  fc::FireChanceContext context() const {
    fc::FireChanceContext c;
    c.attacker_build = &build;
    c.main_battery_ammo = main;
    c.secondary_ammo = secondary;
    c.attacker = fc::EntityId(1);
    c.targets = &targets;
    c.hits = hits;
    c.ribbons = ribbons;
    c.burn_changes = burns;
    c.activations = &activations;
    c.presence = &presence;
    c.game_data = &lookup;
    // Ignores the model path and returns a fresh copy of the same four positions on every call.
    c.section_lookup = [this](std::string_view) { return std::optional<std::vector<float>>(sections); };
    return c;
  }
};

void BM_AnalyzeFireChance(benchmark::State& state) {
  const Battle battle;
  // Battle and context are built once before the loop, so the timing covers the analysis alone,
  // repeated over unchanged input.
  const fc::FireChanceContext context = battle.context();
  for (auto _ : state) {
    auto result = fc::analyze_fire_chance(context);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_AnalyzeFireChance)->Unit(benchmark::kMillisecond);

}  // namespace
