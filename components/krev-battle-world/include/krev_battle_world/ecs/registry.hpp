#pragma once
// A small entity-component store: entities with generations, one sparse set per component type.
// Component types need no registration; a type's store appears when the first value is inserted.
// Generic: nothing here knows the game.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace krev_battle_world::ecs {

// Every change is stamped with the registry's current tick; ticks only grow.
using Tick = std::uint64_t;

// A handle to an entity. A handle whose entity was despawned stays stale: its slot's generation moved on.
struct Entity {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
  friend auto operator<=>(const Entity&, const Entity&) = default;
};

// Ends the program for a programming error (never for data).
[[noreturn]] void fail(const char* message);

namespace detail {
std::uint32_t next_component_index();
}

// The process-wide dense index of a component type, handed out on first use.
template <class T>
std::uint32_t component_index() {
  static const std::uint32_t index = detail::next_component_index();
  return index;
}

// The type-erased part of a component store: which entity indices hold a value, and their ticks.
class StoreBase {
 public:
  static constexpr std::uint32_t kAbsent = UINT32_MAX;

  virtual ~StoreBase() = default;
  StoreBase() = default;
  StoreBase(const StoreBase&) = delete;
  StoreBase& operator=(const StoreBase&) = delete;

  bool contains(std::uint32_t index) const { return index < sparse_.size() && sparse_[index] != kAbsent; }
  std::size_t size() const { return dense_.size(); }
  // The entities holding a value, in storage order.
  std::span<const Entity> entities() const { return dense_; }
  Tick added_tick(std::uint32_t index) const { return contains(index) ? added_[sparse_[index]] : 0; }
  Tick changed_tick(std::uint32_t index) const { return contains(index) ? changed_[sparse_[index]] : 0; }
  // Grows with every insert, replacement, mutable access and removal: whoever derived something from the
  // store can tell cheaply that nothing in it changed since.
  std::uint64_t revision() const { return revision_; }
  // Removes the value of an entity index; false when it had none.
  virtual bool remove(std::uint32_t index) = 0;

 protected:
  std::uint32_t slot_of(std::uint32_t index) const { return contains(index) ? sparse_[index] : kAbsent; }

  std::vector<std::uint32_t> sparse_;  // entity index -> dense slot
  std::vector<Entity> dense_;
  std::vector<Tick> added_;
  std::vector<Tick> changed_;
  std::uint64_t revision_ = 0;
};

template <class T>
class Store final : public StoreBase {
 public:
  // Inserts or replaces the value of a live entity.
  T& put(Entity entity, T&& value, Tick tick) {
    ++revision_;
    if (entity.index >= sparse_.size()) sparse_.resize(std::size_t{entity.index} + 1, kAbsent);
    std::uint32_t& slot = sparse_[entity.index];
    if (slot != kAbsent) {
      data_[slot] = std::move(value);
      changed_[slot] = tick;
      return data_[slot];
    }
    slot = static_cast<std::uint32_t>(dense_.size());
    dense_.push_back(entity);
    data_.push_back(std::move(value));
    added_.push_back(tick);
    changed_.push_back(tick);
    return data_.back();
  }

  bool remove(std::uint32_t index) override {
    const std::uint32_t slot = slot_of(index);
    if (slot == kAbsent) return false;
    ++revision_;
    const std::uint32_t last = static_cast<std::uint32_t>(dense_.size() - 1);
    if (slot != last) {
      dense_[slot] = dense_[last];
      data_[slot] = std::move(data_[last]);
      added_[slot] = added_[last];
      changed_[slot] = changed_[last];
      sparse_[dense_[slot].index] = slot;
    }
    dense_.pop_back();
    data_.pop_back();
    added_.pop_back();
    changed_.pop_back();
    sparse_[index] = kAbsent;
    return true;
  }

  const T* find(std::uint32_t index) const {
    const std::uint32_t slot = slot_of(index);
    return slot == kAbsent ? nullptr : &data_[slot];
  }
  T* find_mut(std::uint32_t index, Tick tick) {
    const std::uint32_t slot = slot_of(index);
    if (slot == kAbsent) return nullptr;
    ++revision_;
    changed_[slot] = tick;
    return &data_[slot];
  }
  // The values in storage order, parallel to entities().
  std::span<const T> values() const { return data_; }

 private:
  std::vector<T> data_;
};

// Entities and their components. Move-only; a moved registry keeps its identity, which prepared queries check.
class Registry {
 public:
  Registry();
  Registry(Registry&& other) noexcept;
  Registry& operator=(Registry&& other) noexcept;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;
  ~Registry();

  // Unique per registry in the process; prepared queries refuse a registry with another id.
  std::uint64_t id() const { return id_; }
  // Grows whenever a component type gets its store here: the layouts that prepared queries track.
  std::uint64_t layout_version() const { return stores_version_; }

  Tick tick() const { return tick_; }
  // Starts a new change period (the battle world does this once per packet).
  void advance_tick() { ++tick_; }

  // A new entity carrying the given components (a bundle; none is allowed).
  template <class... Cs>
  Entity spawn(Cs&&... components) {
    const Entity entity = allocate();
    (store_mut<std::remove_cvref_t<Cs>>().put(entity, std::remove_cvref_t<Cs>(std::forward<Cs>(components)), tick_),
     ...);
    return entity;
  }
  // Removes the entity with all its components. Despawning an entity that does not exist changes nothing
  // and logs a warning; returns whether it existed.
  bool despawn(Entity entity);
  bool is_alive(Entity entity) const {
    return entity.index < generations_.size() && alive_[entity.index] != 0 &&
           generations_[entity.index] == entity.generation;
  }
  std::size_t entity_count() const { return live_count_; }

  // Inserts or replaces a component. On an entity that does not exist it is a no-op and returns false.
  template <class T>
  bool insert(Entity entity, T value) {
    if (!is_alive(entity)) return false;
    store_mut<T>().put(entity, std::move(value), tick_);
    return true;
  }
  // Removes a component; false when the entity does not exist or lacks it.
  template <class T>
  bool remove(Entity entity) {
    if (!is_alive(entity)) return false;
    auto* s = store_base(component_index<T>());
    return s != nullptr && s->remove(entity.index);
  }
  template <class T>
  bool has(Entity entity) const {
    if (!is_alive(entity)) return false;
    const auto* s = store_base(component_index<T>());
    return s != nullptr && s->contains(entity.index);
  }
  // Null when the entity does not exist or lacks the component.
  template <class T>
  const T* get(Entity entity) const {
    if (!is_alive(entity)) return nullptr;
    const Store<T>* s = store<T>();
    return s == nullptr ? nullptr : s->find(entity.index);
  }
  // The same for changing it; marks the component changed.
  template <class T>
  T* get_mut(Entity entity) {
    if (!is_alive(entity)) return nullptr;
    auto* s = static_cast<Store<T>*>(store_base(component_index<T>()));
    return s == nullptr ? nullptr : s->find_mut(entity.index, tick_);
  }
  // When the component was last inserted or changed; 0 when absent.
  template <class T>
  Tick changed_tick(Entity entity) const {
    if (!is_alive(entity)) return 0;
    const auto* s = store_base(component_index<T>());
    return s == nullptr ? 0 : s->changed_tick(entity.index);
  }

  // The store of a component type, or null while no value of it was ever inserted.
  template <class T>
  const Store<T>* store() const {
    return static_cast<const Store<T>*>(store_base(component_index<T>()));
  }
  const StoreBase* store_base(std::uint32_t component) const {
    return component < stores_.size() ? stores_[component].get() : nullptr;
  }

 private:
  StoreBase* store_base(std::uint32_t component) {
    return component < stores_.size() ? stores_[component].get() : nullptr;
  }
  template <class T>
  Store<T>& store_mut() {
    static_assert(std::is_same_v<T, std::remove_cvref_t<T>>);
    const std::uint32_t component = component_index<T>();
    if (StoreBase* s = store_base(component)) return *static_cast<Store<T>*>(s);
    auto created = std::make_unique<Store<T>>();
    Store<T>& ref = *created;
    adopt_store(component, std::move(created));
    return ref;
  }
  void adopt_store(std::uint32_t component, std::unique_ptr<StoreBase> store);
  Entity allocate();

  std::uint64_t id_;
  std::uint64_t stores_version_ = 0;
  Tick tick_ = 1;
  std::vector<std::uint32_t> generations_;
  std::vector<std::uint8_t> alive_;
  std::vector<std::uint32_t> free_;
  std::size_t live_count_ = 0;
  std::vector<std::unique_ptr<StoreBase>> stores_;  // by component index; null where none yet
};

}  // namespace krev_battle_world::ecs

template <>
struct std::hash<krev_battle_world::ecs::Entity> {
  std::size_t operator()(const krev_battle_world::ecs::Entity& e) const noexcept {
    return std::hash<std::uint64_t>{}((std::uint64_t{e.generation} << 32) | e.index);
  }
};
