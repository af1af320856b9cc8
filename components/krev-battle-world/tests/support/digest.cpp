/*
 * Copies a battle world's resources, components and entity count into a plain struct, and compares
 * two such copies part by part. Both steps expand the same resource and component lists as the
 * struct does, so a type added to a list is copied and compared without a change here.
 */
#include "bw_test/digest.hpp"

#include <algorithm>

namespace bw_test {

namespace bw = krev_battle_world;

namespace {
template <class T>
std::vector<std::pair<bw::Entity, T>> values_of(const bw::ComponentWorld& world) {
  std::vector<std::pair<bw::Entity, T>> out;
  // A null store leaves the list empty, so it compares equal to a store without values.
  if (const auto* store = world.store<T>()) {
    const auto entities = store->entities();
    const auto values = store->values();
    for (std::size_t i = 0; i < entities.size(); ++i) out.emplace_back(entities[i], values[i]);
  }
  // Store order may differ between worlds with equal content; sorting lets the vectors be compared
  // element by element.
  std::ranges::sort(out, [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}
}  // namespace

WorldDigest digest(const bw::ComponentWorld& world) {
  WorldDigest d;
#define BW_TEST_COPY_RESOURCE(name) d.r_##name = world.res<bw::name>();
  KREV_BATTLE_WORLD_RESOURCES(BW_TEST_COPY_RESOURCE)
#undef BW_TEST_COPY_RESOURCE
#define BW_TEST_COPY_COMPONENT(name) d.c_##name = values_of<bw::name>(world);
  KREV_BATTLE_WORLD_COMPONENTS(BW_TEST_COPY_COMPONENT)
#undef BW_TEST_COPY_COMPONENT
  d.entity_count = world.entity_count();
  return d;
}

std::vector<std::string> changed_parts(const WorldDigest& before, const WorldDigest& after) {
  std::vector<std::string> out;
// Stringizing the macro argument makes the reported name the type's own name. Resources come
// first, then components, then "entities".
#define BW_TEST_COMPARE_RESOURCE(name) \
  if (!(before.r_##name == after.r_##name)) out.emplace_back(#name);
  KREV_BATTLE_WORLD_RESOURCES(BW_TEST_COMPARE_RESOURCE)
#undef BW_TEST_COMPARE_RESOURCE
#define BW_TEST_COMPARE_COMPONENT(name) \
  if (!(before.c_##name == after.c_##name)) out.emplace_back(#name);
  KREV_BATTLE_WORLD_COMPONENTS(BW_TEST_COMPARE_COMPONENT)
#undef BW_TEST_COMPARE_COMPONENT
  if (before.entity_count != after.entity_count) out.emplace_back("entities");
  return out;
}

}  // namespace bw_test
