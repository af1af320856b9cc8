#pragma once
// Names the battle world shares with the layers below it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "dovuzeruro/game_params/types.hpp"
#include "dovuzeruro/rpc/arg_value.hpp"
#include "krev_battle_world/ecs/registry.hpp"
#include "krev_core/ids.hpp"
#include "krev_replays/analyzer/replay_player.hpp"

namespace krev_battle_world {

using dovuzeruro::rpc::Vector2;
using dovuzeruro::rpc::Vector3;
using ecs::Entity;
using krev_core::AvatarId;
using krev_core::EntityId;
using krev_core::GameParamId;
using SharedParam = dovuzeruro::game_params::SharedParam;
using SharedPlayer = std::shared_ptr<krev_replays::analyzer::ReplayPlayer>;

// The low four bits of a burning-flags word: one per fire section.
inline constexpr std::uint16_t kFireSectionBits = 0x0F;

}  // namespace krev_battle_world
