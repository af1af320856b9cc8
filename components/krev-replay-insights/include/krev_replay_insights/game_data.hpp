#pragma once
// The two faces of one build's game data that the result rows and build displays read: texts with
// look-ups by id, and the list of every parameter. The game data provider offers both.

#include <concepts>

#include "dovuzeruro/game_params/provider.hpp"

namespace krev_replay_insights {

struct GameData {
  const dovuzeruro::game_params::GameDataLookup& lookup;
  const dovuzeruro::game_params::GameParamLookup& params;

  GameData(const dovuzeruro::game_params::GameDataLookup& texts, const dovuzeruro::game_params::GameParamLookup& all)
      : lookup(texts), params(all) {}
  template <class Both>
  requires std::derived_from<Both, dovuzeruro::game_params::GameDataLookup> &&
           std::derived_from<Both, dovuzeruro::game_params::GameParamLookup>
  GameData(const Both& data)  // NOLINT(google-explicit-constructor): any provider offering both faces
      : lookup(data), params(data) {}
};

}  // namespace krev_replay_insights
