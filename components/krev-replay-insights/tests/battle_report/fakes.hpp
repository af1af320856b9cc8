/*
 * Supplies an in-memory game data lookup, a minimal ship and a player factory, so that report code
 * can run without real game files. A test fills the lookup with parameters and texts, builds
 * players, and hands both to the code it checks. Whatever was not put in is reported as absent.
 */
#pragma once
// Game data and players made up for the results report tests.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dovuzeruro/game_params/provider.hpp"
#include "krev_replays/analyzer/replay_player.hpp"

namespace results_test {

namespace gp = dovuzeruro::game_params;

class FakeLookup final : public gp::GameDataLookup, public gp::GameParamLookup {
 public:
  // The transparent comparator lets find() take a string_view without building a string first.
  std::map<std::string, std::string, std::less<>> texts;
  std::optional<std::string> localized_param_name(const gp::Param& param) const override {
    // A parameter's name is looked up under "IDS_" plus its index, so a test names a parameter by
    // adding that key to the texts.
    return translate_key("IDS_" + param.index);
  }
  std::optional<std::string> translate_key(std::string_view key) const override {
    const auto it = texts.find(key);
    if (it == texts.end()) return std::nullopt;
    return it->second;
  }
  std::optional<gp::SharedParam> game_param_by_id(gp::GameParamId id) const override {
    const auto it = params_by_id.find(id.value);
    if (it == params_by_id.end()) return std::nullopt;
    return it->second;
  }
  std::span<const dovuzeruro::rpc::EntitySpec> entity_specs() const override { return {}; }
  // Lookups by index or name find nothing, even for added parameters; code under test has to go
  // through the id.
  std::optional<gp::SharedParam> game_param_by_index(std::string_view) const override { return std::nullopt; }
  std::optional<gp::SharedParam> game_param_by_name(std::string_view) const override { return std::nullopt; }
  std::span<const gp::SharedParam> params() const override { return all; }

  void add(gp::Param param) {
    // The id is read before the parameter is moved away. The map and the list then share one
    // object; adding the same id twice replaces the map's entry, while the list keeps both.
    const auto id = param.id.value;
    params_by_id[id] = std::make_shared<const gp::Param>(std::move(param));
    all.push_back(params_by_id[id]);
  }

  std::unordered_map<std::uint64_t, gp::SharedParam> params_by_id;
  std::vector<gp::SharedParam> all;
};

// Ships differ in id and species alone; index and name are the same for all of them.
class FakeShip final : public krev_replays::analyzer::ShipParam {
 public:
  FakeShip(std::uint64_t id, std::string species) : id_(id), species_(std::move(species)) {}
  krev_core::GameParamId id() const override { return krev_core::GameParamId(id_); }
  std::string_view index() const override { return "PXSS001"; }
  std::string_view name() const override { return "PXSS001_Ship"; }
  std::string_view species() const override { return species_; }

 private:
  std::uint64_t id_;
  std::string species_;
};

// Name and ship id follow from the account: account 7 becomes "player7" with ship 4007, so
// distinct accounts give distinct ships.
inline std::shared_ptr<krev_replays::analyzer::ReplayPlayer> make_player(std::int64_t account, std::int64_t team,
                                                                         std::uint32_t relation,
                                                                         std::string species = "Cruiser") {
  krev_replays::analyzer::PlayerStateData state;
  state.db_id = account;
  state.team_id = team;
  state.username = "player" + std::to_string(account);
  return std::make_shared<krev_replays::analyzer::ReplayPlayer>(
      std::move(state), std::make_shared<const FakeShip>(4000 + static_cast<std::uint64_t>(account), species),
      relation);
}

}  // namespace results_test
