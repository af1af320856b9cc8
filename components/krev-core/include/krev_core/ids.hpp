#pragma once
// Strong id types: an entity id cannot be passed where an account id is meant.

#include <compare>
#include <cstdint>
#include <functional>

namespace krev_core {

template <class Tag, class Rep>
class StrongId {
 public:
  using rep_type = Rep;

  constexpr StrongId() = default;
  constexpr explicit StrongId(Rep value) : value_(value) {}

  constexpr Rep value() const { return value_; }
  constexpr auto operator<=>(const StrongId&) const = default;

 private:
  Rep value_{};
};

// 32-bit id of an entity in the packet stream.
using EntityId = StrongId<struct EntityIdTag, std::uint32_t>;
// Entity id of a player's avatar entity.
using AvatarId = StrongId<struct AvatarIdTag, std::uint32_t>;
// 64-bit id of one battle; replays of the same battle share it.
using ArenaId = StrongId<struct ArenaIdTag, std::uint64_t>;
// A player's 64-bit account id.
using AccountId = StrongId<struct AccountIdTag, std::uint64_t>;
// Numeric id of a game parameter.
using GameParamId = StrongId<struct GameParamIdTag, std::uint64_t>;

}  // namespace krev_core

template <class Tag, class Rep>
struct std::hash<krev_core::StrongId<Tag, Rep>> {
  std::size_t operator()(const krev_core::StrongId<Tag, Rep>& id) const noexcept {
    return std::hash<Rep>{}(id.value());
  }
};
