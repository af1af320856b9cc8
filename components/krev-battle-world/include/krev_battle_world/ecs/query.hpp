#pragma once
// Filtered queries over one to three components, with marker filters. A prepared query is bound to the
// registry it was refreshed against, finds component stores that appear later on `refresh`, and ends the
// program when used with another registry.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>

#include "krev_battle_world/ecs/registry.hpp"

namespace krev_battle_world::ecs {

// The components a query reads.
template <class... Cs>
struct Of {};
// Markers an entity must carry (their values are not read).
template <class... Ts>
struct With {};
// Components an entity must not carry.
template <class... Ts>
struct Without {};

template <class Read, class Required = With<>, class Excluded = Without<>>
class PreparedQuery;

template <class... Cs, class... Ws, class... Ns>
class PreparedQuery<Of<Cs...>, With<Ws...>, Without<Ns...>> {
  static_assert(sizeof...(Cs) >= 1 && sizeof...(Cs) <= 3, "a query reads one to three components");
  static constexpr std::size_t kRead = sizeof...(Cs);
  static constexpr std::size_t kRequired = sizeof...(Cs) + sizeof...(Ws);
  static constexpr std::size_t kExcluded = sizeof...(Ns);

 public:
  using Item = std::tuple<Entity, const Cs&...>;

  PreparedQuery() = default;
  explicit PreparedQuery(const Registry& registry) { refresh(registry); }

  // Binds the query to `registry` on first use and finds the stores that appeared since the last refresh.
  void refresh(const Registry& registry) {
    if (registry_id_ == 0) registry_id_ = registry.id();
    check(registry);
    if (seen_version_ == registry.layout_version() && resolved_) return;
    std::size_t i = 0;
    ((required_[i] = registry.store_base(component_index<Cs>()), ++i), ...);
    ((required_[i] = registry.store_base(component_index<Ws>()), ++i), ...);
    if constexpr (kExcluded > 0) {
      std::size_t j = 0;
      ((excluded_[j] = registry.store_base(component_index<Ns>()), ++j), ...);
    }
    seen_version_ = registry.layout_version();
    resolved_ = true;
  }
  bool is_bound_to(const Registry& registry) const { return registry_id_ == registry.id(); }

  class Iterator {
   public:
    Iterator(const PreparedQuery* query, const StoreBase* driver, std::size_t pos)
        : query_(query), driver_(driver), pos_(pos) {
      skip();
    }
    Item operator*() const { return query_->item(driver_->entities()[pos_]); }
    Iterator& operator++() {
      ++pos_;
      skip();
      return *this;
    }
    bool operator==(const Iterator& other) const { return pos_ == other.pos_; }

   private:
    void skip() {
      if (driver_ == nullptr) return;
      const auto entities = driver_->entities();
      while (pos_ < entities.size() && !query_->matches(entities[pos_].index)) ++pos_;
    }
    const PreparedQuery* query_;
    const StoreBase* driver_;
    std::size_t pos_;
  };

  // The matching entities in storage order. Holds a copy of the query, so that a range of a temporary
  // query stays valid in a range-for; the registry must not change while it is walked.
  class Range {
   public:
    Iterator begin() const { return Iterator(&query_, driver_, 0); }
    Iterator end() const { return Iterator(&query_, driver_, driver_ == nullptr ? 0 : driver_->size()); }
    bool empty() const { return begin() == end(); }
    std::size_t count() const {
      std::size_t n = 0;
      for (auto it = begin(); it != end(); ++it) ++n;
      return n;
    }

   private:
    friend class PreparedQuery;
    explicit Range(const PreparedQuery& query) : query_(query), driver_(query.driver()) {}
    PreparedQuery query_;
    const StoreBase* driver_;
  };

  Range iter(const Registry& registry) const {
    check(registry);
    return Range(*this);
  }

  // Calls fn(entity, Cs&...) for every match, marking the visited components changed. fn must not add or
  // remove components of the queried types, nor spawn or despawn.
  template <class Fn>
  void for_each_mut(Registry& registry, Fn&& fn) const {
    check(registry);
    const StoreBase* d = driver();
    if (d == nullptr) return;
    const auto entities = d->entities();
    for (std::size_t pos = 0; pos < entities.size(); ++pos) {
      const Entity entity = entities[pos];
      if (!matches(entity.index)) continue;
      fn(entity, *registry.get_mut<Cs>(entity)...);
    }
  }

  // The components of one entity, when it exists and matches.
  std::optional<std::tuple<const Cs&...>> get(const Registry& registry, Entity entity) const {
    check(registry);
    if (!registry.is_alive(entity) || driver() == nullptr || !matches(entity.index)) return std::nullopt;
    return fetch(entity.index, std::index_sequence_for<Cs...>{});
  }

 private:
  void check(const Registry& registry) const {
    if (registry_id_ == 0) fail("a prepared query was used before it was refreshed against a world");
    if (registry_id_ != registry.id()) fail("a prepared query was used with a world other than its own");
  }
  // The smallest required store drives the walk; none when one of them does not exist yet.
  const StoreBase* driver() const {
    const StoreBase* best = nullptr;
    for (const StoreBase* s : required_) {
      if (s == nullptr) return nullptr;
      if (best == nullptr || s->size() < best->size()) best = s;
    }
    return best;
  }
  bool matches(std::uint32_t index) const {
    for (const StoreBase* s : required_) {
      if (!s->contains(index)) return false;
    }
    for (const StoreBase* s : excluded_) {
      if (s != nullptr && s->contains(index)) return false;
    }
    return true;
  }
  template <std::size_t... I>
  std::tuple<const Cs&...> fetch(std::uint32_t index, std::index_sequence<I...>) const {
    return std::tuple<const Cs&...>(*static_cast<const Store<Cs>*>(required_[I])->find(index)...);
  }
  Item item(Entity entity) const {
    return std::tuple_cat(std::tuple<Entity>(entity), fetch(entity.index, std::index_sequence_for<Cs...>{}));
  }

  std::uint64_t registry_id_ = 0;
  std::uint64_t seen_version_ = 0;
  bool resolved_ = false;
  std::array<const StoreBase*, kRequired> required_{};
  std::array<const StoreBase*, kExcluded> excluded_{};
};

// A query prepared and refreshed on the spot, for code that runs it once.
template <class Read, class Required = With<>, class Excluded = Without<>>
PreparedQuery<Read, Required, Excluded> query(const Registry& registry) {
  return PreparedQuery<Read, Required, Excluded>(registry);
}

}  // namespace krev_battle_world::ecs
