#pragma once
// The game-parameter provider in the form the replay layer's player records look ships up with.

#include "dovuzeruro/game_params/provider.hpp"
#include "krev_replays/analyzer/replay_player.hpp"

namespace krev_battle_world {

class ProviderShipLookup final : public krev_replays::analyzer::GameDataLookup {
 public:
  // `provider` is borrowed and must outlive the look-up.
  explicit ProviderShipLookup(const dovuzeruro::game_params::GameMetadataProvider& provider) : provider_(&provider) {}

  // The parameter of `id` (any kind, as the provider has it), or null.
  krev_replays::analyzer::ParamHandle game_param_by_id(krev_core::GameParamId id) const override;

 private:
  const dovuzeruro::game_params::GameMetadataProvider* provider_;
};

// The provider's shared parameter of an id, or null.
dovuzeruro::game_params::SharedParam param_by_id(const dovuzeruro::game_params::GameMetadataProvider& provider,
                                                 krev_core::GameParamId id);

}  // namespace krev_battle_world
