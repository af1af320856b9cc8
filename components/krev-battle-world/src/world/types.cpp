/*
 * Converts chat channel names to channel kinds, and game parameters to the ship interface of the
 * replay analyzer. ProviderShipLookup asks the provider through param_by_id and wraps a hit in a
 * ParamShip, which shares ownership of the parameter; a miss stays null all the way.
 */
#include <string>
#include <utility>

#include "dovuzeruro/game_params/types.hpp"
#include "krev_battle_world/resources/chat.hpp"
#include "krev_battle_world/ship_lookup.hpp"

namespace krev_battle_world {

ChatChannel ChatChannel::from_name(std::string_view name) {
  if (name == "battle_prebattle") return Kind::Division;
  if (name == "battle_common") return Kind::Global;
  if (name == "battle_team") return Kind::Team;
  // The unmatched name is kept, so "battle_x" later prints as Unknown("battle_x").
  return unknown(std::string(name));
}

std::string ChatChannel::debug_string() const {
  switch (kind_) {
    case Kind::Division: return "Division";
    case Kind::Global: return "Global";
    case Kind::Team: return "Team";
    case Kind::System: return "System";
    case Kind::Unknown: break;
  }
  return "Unknown(\"" + name_ + "\")";
}

namespace {

// A ship parameter as the replay layer sees it.
class ParamShip final : public krev_replays::analyzer::ShipParam {
 public:
  // The parameter must not be null, as the accessors dereference it unchecked. Holding it also
  // keeps the text behind the returned string views alive.
  explicit ParamShip(dovuzeruro::game_params::SharedParam param) : param_(std::move(param)) {}
  krev_core::GameParamId id() const override { return krev_core::GameParamId(param_->id.value); }
  std::string_view index() const override { return param_->index; }
  std::string_view name() const override { return param_->name; }
  // Gives the standard name of a known species, the raw text of an unknown one, and an empty view
  // when there is none.
  std::string_view species() const override {
    if (!param_->species) return {};
    if (const auto* known = param_->species->known()) return dovuzeruro::game_params::species_name(*known);
    return *param_->species->unknown();
  }

 private:
  dovuzeruro::game_params::SharedParam param_;
};

}  // namespace

dovuzeruro::game_params::SharedParam param_by_id(const dovuzeruro::game_params::GameMetadataProvider& provider,
                                                 krev_core::GameParamId id) {
  auto found = provider.game_param_by_id(dovuzeruro::game_params::GameParamId{id.value()});
  // A failed lookup becomes a null pointer, so callers have one thing to test.
  return found ? std::move(*found) : nullptr;
}

krev_replays::analyzer::ParamHandle ProviderShipLookup::game_param_by_id(krev_core::GameParamId id) const {
  auto param = param_by_id(*provider_, id);
  if (!param) return nullptr;
  return std::make_shared<ParamShip>(std::move(param));
}

}  // namespace krev_battle_world
