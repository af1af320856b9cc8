#pragma once
// A registry with a fixed set of resources (one value per type). The set is a type list, so every resource
// exists from construction and asking for one that is not in the set does not compile.

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "krev_battle_world/ecs/registry.hpp"

namespace krev_battle_world::ecs {

template <class T>
struct ResourceSlot {
  T value{};
  Tick changed = 0;  // 0: never changed since construction
};

// The resources of a world, in declaration order; each type appears once.
template <class... Rs>
class Resources {
 public:
  static constexpr std::size_t kCount = sizeof...(Rs);

  template <class T>
  const ResourceSlot<T>& slot() const {
    return std::get<ResourceSlot<T>>(slots_);
  }
  template <class T>
  ResourceSlot<T>& slot() {
    return std::get<ResourceSlot<T>>(slots_);
  }
  // Calls fn(slot) for every resource in declaration order.
  template <class Fn>
  void for_each(Fn&& fn) const {
    std::apply([&](const auto&... s) { (fn(s), ...); }, slots_);
  }

 private:
  std::tuple<ResourceSlot<Rs>...> slots_;
};

template <class ResourceSet>
class World : public Registry {
 public:
  using Resources = ResourceSet;

  template <class T>
  const T& res() const {
    return resources_.template slot<T>().value;
  }
  // Marks the resource changed at the current tick.
  template <class T>
  T& res_mut() {
    auto& s = resources_.template slot<T>();
    s.changed = tick();
    return s.value;
  }
  template <class T>
  Tick resource_changed_tick() const {
    return resources_.template slot<T>().changed;
  }
  const ResourceSet& resources() const { return resources_; }

 private:
  ResourceSet resources_;
};

}  // namespace krev_battle_world::ecs
