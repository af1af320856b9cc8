#include "krev_battle_world/ingest/caps.hpp"

#include <mutex>
#include <unordered_set>

namespace krev_battle_world {

bool first_cap_overflow(const ComponentWorld& world, CappedList list) {
  // Keyed by the registry id, which no other world gets; only worlds that hit a cap are remembered.
  static std::mutex mutex;
  static std::unordered_set<std::uint64_t> warned;
  const std::uint64_t key = (world.id() << 3) | static_cast<std::uint64_t>(list);
  const std::lock_guard lock(mutex);
  return warned.insert(key).second;
}

}  // namespace krev_battle_world
