/*
 * Hands out and recycles the entity slots of a registry and owns its component stores. An entity
 * is an index plus a generation, and despawn raises the generation so that handles to the old
 * entity no longer match the reused slot. Each registry has a process-wide unique id that moves
 * along with its contents.
 */
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <spdlog/spdlog.h>

#include "krev_battle_world/ecs/registry.hpp"
#include "krev_battle_world/log.hpp"

namespace krev_battle_world::ecs {

namespace {
// Shared by all registries, so a component has the same store index in each of them.
std::atomic<std::uint32_t> g_next_component{0};
// 0 marks a query that was never bound, so registry ids start at 1.
std::atomic<std::uint64_t> g_next_registry{1};
}  // namespace

// Does not return, which allocate relies on when it is out of slots.
void fail(const char* message) {
  std::fprintf(stderr, "krev_battle_world: %s\n", message);
  std::fflush(stderr);
  std::abort();
}

std::uint32_t detail::next_component_index() { return g_next_component.fetch_add(1); }

Registry::Registry() : id_(g_next_registry.fetch_add(1)) {}

Registry::Registry(Registry&& other) noexcept
    : id_(other.id_),
      stores_version_(other.stores_version_),
      tick_(other.tick_),
      generations_(std::move(other.generations_)),
      alive_(std::move(other.alive_)),
      free_(std::move(other.free_)),
      live_count_(other.live_count_),
      stores_(std::move(other.stores_)) {
  // The moved-from registry is empty and must not pass for this one.
  other.id_ = g_next_registry.fetch_add(1);
  // Moving a plain counter only copies it, so it has to be reset by hand.
  other.live_count_ = 0;
  ++other.stores_version_;
}

Registry& Registry::operator=(Registry&& other) noexcept {
  // Without this test a self-assignment would take a new id and set the live count to zero.
  if (this != &other) {
    id_ = other.id_;
    stores_version_ = other.stores_version_;
    tick_ = other.tick_;
    generations_ = std::move(other.generations_);
    alive_ = std::move(other.alive_);
    free_ = std::move(other.free_);
    live_count_ = other.live_count_;
    stores_ = std::move(other.stores_);
    other.id_ = g_next_registry.fetch_add(1);
    other.live_count_ = 0;
    ++other.stores_version_;
  }
  return *this;
}

Registry::~Registry() = default;

Entity Registry::allocate() {
  ++live_count_;
  // The slot freed last is reused first, with the generation despawn left: after {3, 0} is
  // despawned, the next entity is {3, 1}.
  if (!free_.empty()) {
    const std::uint32_t index = free_.back();
    free_.pop_back();
    alive_[index] = 1;
    return Entity{index, generations_[index]};
  }
  if (generations_.size() >= StoreBase::kAbsent) fail("the world ran out of entity slots");
  const auto index = static_cast<std::uint32_t>(generations_.size());
  generations_.push_back(0);
  alive_.push_back(1);
  return Entity{index, 0};
}

bool Registry::despawn(Entity entity) {
  if (!is_alive(entity)) {
    log::logger(log::Target::Ecs)
        .warn("despawn of an entity that does not exist (index={}, generation={})", entity.index, entity.generation);
    return false;
  }
  // Stores remove by index alone, so this must happen before the slot is freed, or the next entity
  // in it would inherit the components. Components without a store leave null entries.
  for (auto& store : stores_) {
    if (store) store->remove(entity.index);
  }
  alive_[entity.index] = 0;
  ++generations_[entity.index];
  free_.push_back(entity.index);
  --live_count_;
  return true;
}

void Registry::adopt_store(std::uint32_t component, std::unique_ptr<StoreBase> store) {
  // Growing the list leaves null entries for the component indices in between.
  if (component >= stores_.size()) stores_.resize(std::size_t{component} + 1);
  stores_[component] = std::move(store);
  ++stores_version_;
}

}  // namespace krev_battle_world::ecs
