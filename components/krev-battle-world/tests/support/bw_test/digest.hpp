#pragma once
// A copy of everything a battle world holds, for checks that an operation changed nothing (or only some parts).

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "krev_battle_world/resources.hpp"

namespace bw_test {

struct WorldDigest {
#define BW_TEST_RESOURCE_FIELD(name) krev_battle_world::name r_##name;
  KREV_BATTLE_WORLD_RESOURCES(BW_TEST_RESOURCE_FIELD)
#undef BW_TEST_RESOURCE_FIELD
  // Each component type's values by entity, ordered by entity.
#define BW_TEST_COMPONENT_FIELD(name) \
  std::vector<std::pair<krev_battle_world::Entity, krev_battle_world::name>> c_##name;
  KREV_BATTLE_WORLD_COMPONENTS(BW_TEST_COMPONENT_FIELD)
#undef BW_TEST_COMPONENT_FIELD
  std::size_t entity_count = 0;
};

WorldDigest digest(const krev_battle_world::ComponentWorld& world);

// The names of the resources and component types that differ ("entities" for the entity count), in
// declaration order; empty when the two are the same.
std::vector<std::string> changed_parts(const WorldDigest& before, const WorldDigest& after);

}  // namespace bw_test
