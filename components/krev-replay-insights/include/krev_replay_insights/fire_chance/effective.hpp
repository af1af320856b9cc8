#pragma once
// The fire-chance analysis of one parsed battle: the recording player's build and ammunition, one target
// per other player whose ship and hull resolve, their fire-section geometry, and the analysis over the
// battle's hits, shots, ribbons and burn changes. Nothing is stored; every call recomputes.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "krev_replay_insights/build_data.hpp"
#include "krev_replay_insights/fire_chance/analysis.hpp"
#include "krev_replay_insights/fire_chance/sections.hpp"

namespace krev_battle_world::report {
struct BattleReport;
}

namespace krev_replay_insights::fire_chance {

using dovuzeruro::game_params::SharedParam;
using krev_battle_world::report::BattleReport;

// Which upgrade a failure concerns.
enum class UpgradeKind : std::uint8_t { Artillery = 0, Hull = 1 };
// "_Artillery", "_Hull": the upgrade type as the units name it.
std::string_view upgrade_kind_text(UpgradeKind kind);

// Why the fire-chance input of a battle does not resolve.
struct FireChanceInputError {
  enum class Kind : std::uint8_t {
    NoVehicleEntity,
    BuildUnresolved,
    NotAVehicle,
    NoComponents,
    NoUpgrade,
    AmbiguousModule,
    NoComponentEntry,
    EmptyAmmoList,
    NoSecondaryComponent,
  };
  Kind kind = Kind::NoVehicleEntity;
  std::string ship{};  // our ship parameter's name
  UpgradeKind upgrade_kind = UpgradeKind::Artillery;
  std::string upgrade{};  // the upgrade's name, or the hull's for NoSecondaryComponent

  std::string to_string() const;
};

struct FireChanceInput {
  player_build::BuildInventory attacker_build;
  std::vector<std::string> main_battery_ammo;  // each once, first seen first
  std::vector<std::string> secondary_ammo;
  FireTargets targets;
  krev_core::GameVersion game_version{};
  EntityId attacker_entity{};
  std::uint32_t targets_added = 0;
  std::uint32_t builds_unresolved = 0;
  std::uint32_t hulls_unresolved = 0;
  std::uint32_t hulls_without_burn_nodes = 0;
  std::uint32_t hulls_without_model = 0;
  std::uint32_t fates_unknown = 0;
  std::uint32_t splits_unknown = 0;
};

struct UpgradeChoice {
  std::optional<std::string> name;
  bool several = false;  // none was installed and the table had two or more to choose from
};

// The first installed Unit whose upgrade type is the kind's (ASCII case-insensitive), else the table's
// only key.
UpgradeChoice select_upgrade(std::span<const SharedParam> installed, std::span<const std::string_view> table_keys,
                             UpgradeKind kind);

// Every shell name of the component's guns, each once, in order.
[[nodiscard]] std::expected<std::vector<std::string>, FireChanceInputError> collect_ammo_names(
    const dovuzeruro::game_params::GunGroup* component, std::string_view ship, UpgradeKind kind,
    std::string_view upgrade);

// The secondary battery's shells of a hull; empty when the ship carries none anywhere.
[[nodiscard]] std::expected<std::vector<std::string>, FireChanceInputError> secondary_ammo_names(
    const dovuzeruro::game_params::Vehicle& ship_data, std::string_view ship, std::string_view hull);

[[nodiscard]] std::expected<FireChanceInput, FireChanceInputError> build_fire_chance_input(
    const BattleReport& report, const GameParamLookup& game_data);

// Resolves the fire sections of the requested hulls (resolve_fire_sections in the program).
using FireSectionResolver = std::function<FireSectionMap(std::span<const FireSectionRequest> requests)>;

std::optional<FireChanceAnalysis> effective_fire_chance_with(const BattleReport& report,
                                                             const GameParamLookup& game_data,
                                                             const FireSectionResolver& resolve_sections);

// effective_fire_chance_with over the build's assets.bin and its saved cache in `cache_folder`.
std::optional<FireChanceAnalysis> effective_fire_chance(const BattleReport& report, const GameParamLookup& game_data,
                                                        const BuildData& build_data, std::uint32_t build,
                                                        const std::optional<std::filesystem::path>& cache_folder);

}  // namespace krev_replay_insights::fire_chance
