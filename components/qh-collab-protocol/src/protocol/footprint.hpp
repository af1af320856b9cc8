#pragma once
// What converting a checked message archive will allocate, read from the archive alone, so that the decoder
// can refuse a message before building any of it. An 8-byte text image becomes a 32-byte string and an
// empty list image a 24-byte vector: without this a small frame inflates to a list of millions of them.
// Lists longer than any valid message holds (by element type) are refused on the way.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "protocol/wire.hpp"
#include "qh_collab_protocol/protocol/validation.hpp"

namespace qh_collab_protocol::protocol::footprint {

namespace archive = krev_core::archive;
namespace mr = krev_minimap_renderer;

// The longest list of each element type that a valid message may carry: the largest of the limits of the
// fields with that element type. Types without a count limit (bytes, icons, replays) are left to the budget.
template <class T>
inline constexpr std::uint64_t kMaxList = std::uint64_t{0xFFFFFFFF};
template <>
inline constexpr std::uint64_t kMaxList<mr::DrawCommand> = MAX_DRAW_COMMANDS;
template <>
inline constexpr std::uint64_t kMaxList<Annotation> = MAX_ANNOTATIONS;
template <>
inline constexpr std::uint64_t kMaxList<std::uint64_t> = MAX_ANNOTATIONS;  // owners and ids of a sync
template <>
inline constexpr std::uint64_t kMaxList<CapPoint> = MAX_CAP_POINTS;
template <>
inline constexpr std::uint64_t kMaxList<ShipRangeOverride> = MAX_SHIP_OVERRIDES;
template <>
inline constexpr std::uint64_t kMaxList<std::string> = std::max(MAX_SHIP_OVERRIDES, MAX_CONSUMABLE_ICONS);
template <>
inline constexpr std::uint64_t kMaxList<PeerInfo> = MAX_PEERS;
template <>
inline constexpr std::uint64_t kMaxList<MapPoint> = MAX_ANNOTATION_POINTS;
template <>
inline constexpr std::uint64_t kMaxList<mr::Point> = MAX_SHAPE_POINTS;
template <>
inline constexpr std::uint64_t kMaxList<mr::TrailPoint> = MAX_TRAIL_POINTS;
template <>
inline constexpr std::uint64_t kMaxList<mr::RosterRow> = MAX_ROSTER_ROWS;
template <>
inline constexpr std::uint64_t kMaxList<mr::RosterConsumable> = MAX_ROW_CONSUMABLES;
template <>
inline constexpr std::uint64_t kMaxList<mr::BuffCount> = MAX_PANEL_LINES;
template <>
inline constexpr std::uint64_t kMaxList<mr::KillFeedEntry> = MAX_PANEL_LINES;
template <>
inline constexpr std::uint64_t kMaxList<mr::ChatLine> = MAX_PANEL_LINES;
template <>
inline constexpr std::uint64_t kMaxList<mr::DamageLine> = MAX_PANEL_LINES;
template <>
inline constexpr std::uint64_t kMaxList<mr::RibbonCount> = MAX_PANEL_LINES;
template <>
inline constexpr std::uint64_t kMaxList<mr::FeedEntry> = MAX_FEED_ENTRIES;

// One heap block: the bytes asked for and the allocator's header and rounding.
constexpr std::uint64_t block(std::uint64_t bytes) { return bytes + 16; }
// Texts up to this length live inside the string object.
inline constexpr std::size_t kInlineText = 15;

struct Walk {
  const std::uint8_t* data = nullptr;
  std::uint64_t budget = 0;
  std::uint64_t heap = 0;
  std::uint64_t long_list = 0;  // the length of the first list past its limit, 0 while none
  std::uint64_t long_list_limit = 0;
  // Looks only at the image itself, following no offset: the counts of its own lists are checked, nothing
  // they point at is read. Safe on an image that was not checked.
  bool image_only = false;

  bool ok() const { return heap <= budget && long_list == 0; }
  std::uint32_t u32(std::size_t p) const {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{data[p + static_cast<std::size_t>(i)]} << (8 * i);
    return v;
  }
  std::size_t target(std::size_t field) const {
    return static_cast<std::size_t>(static_cast<std::int64_t>(field) + static_cast<std::int32_t>(u32(field)));
  }
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVariant : std::false_type {};
template <class... Ts>
struct IsVariant<std::variant<Ts...>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class T>
constexpr bool is_flat();

template <class V, std::size_t... I>
constexpr bool alternatives_flat(std::index_sequence<I...>) {
  return (is_flat<std::variant_alternative_t<I, V>>() && ...);
}
template <class T, std::size_t... I>
constexpr bool fields_flat(std::index_sequence<I...>) {
  return (is_flat<typename archive::RecordCodec<T>::template Field<I>>() && ...);
}

// Whether a converted T owns no heap memory, so that a list of them costs its elements' size alone.
template <class T>
constexpr bool is_flat() {
  if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, krev_core::GameParamId> ||
                std::is_same_v<T, std::monostate> || std::is_base_of_v<archive::EmptyCodec<T>, archive::Codec<T>>) {
    return true;
  } else if constexpr (IsOptional<T>::value || archive::IsStdArray<T>::value) {
    return is_flat<typename T::value_type>();
  } else if constexpr (IsVariant<T>::value) {
    return alternatives_flat<T>(std::make_index_sequence<std::variant_size_v<T>>{});
  } else if constexpr (archive::Record<T>) {
    return fields_flat<T>(std::make_index_sequence<archive::RecordCodec<T>::N>{});
  } else {
    return false;
  }
}

template <class T>
void add(Walk& w, std::size_t pos);

template <class V, std::size_t I>
void add_alternative(Walk& w, std::size_t pos) {
  add<std::variant_alternative_t<I, V>>(w, pos + archive::Codec<V>::at[I]);
}

template <class V>
void add_variant(Walk& w, std::size_t pos) {
  static constexpr auto table = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<void (*)(Walk&, std::size_t), sizeof...(I)>{&add_alternative<V, I>...};
  }(std::make_index_sequence<std::variant_size_v<V>>{});
  // A checked image's tag is always in range; one that was not checked may say anything.
  if (w.data[pos] < table.size()) table[w.data[pos]](w, pos);
}

// Adds what converting the checked image of a T at `pos` allocates; stops adding once past the budget.
template <class T>
void add(Walk& w, std::size_t pos) {
  if constexpr (is_flat<T>()) {
    return;
  } else if constexpr (std::is_same_v<T, std::string>) {
    const std::uint8_t first = w.data[pos];
    if (first < 0x80 || first > 0xBF) return;  // empty or inline: at most 8 bytes
    const std::size_t n = (std::size_t{w.u32(pos) >> 8} << 6) | (first & 0x3F);
    if (n > kInlineText) w.heap += block(n + 1);
  } else if constexpr (IsVector<T>::value) {
    using E = typename T::value_type;
    const std::uint32_t count = w.u32(pos + 4);
    if (count > kMaxList<E>) {
      w.long_list = count;
      w.long_list_limit = kMaxList<E>;
      return;
    }
    if (count == 0 || w.image_only) return;
    w.heap += block(std::uint64_t{count} * sizeof(E));
    if constexpr (!is_flat<E>()) {
      const std::size_t at = w.target(pos);
      for (std::size_t i = 0; i < count && w.ok(); ++i) add<E>(w, at + i * archive::Codec<E>::size);
    }
  } else if constexpr (IsOptional<T>::value) {
    if (w.data[pos] != 0) add<typename T::value_type>(w, pos + archive::Codec<T>::value_at);
  } else if constexpr (archive::IsStdArray<T>::value) {
    using E = typename T::value_type;
    for (std::size_t i = 0; i < std::tuple_size_v<T>; ++i) add<E>(w, pos + i * archive::Codec<E>::size);
  } else if constexpr (IsVariant<T>::value) {
    add_variant<T>(w, pos);
  } else if constexpr (std::is_same_v<T, mr::DrawCommand>) {
    add_variant<mr::DrawCommand::Variant>(w, pos);
  } else if constexpr (std::is_same_v<T, dovuzeruro::rpc::DeathReason>) {
    using Stored = archive::Codec<T>::Stored;
    if (w.data[pos] == 1) add<std::string>(w, pos + archive::Codec<Stored>::at[1]);
  } else if constexpr (archive::Record<T>) {
    using C = archive::RecordCodec<T>;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (add<typename C::template Field<I>>(w, pos + C::template offset<I>), ...);
    }(std::make_index_sequence<C::N>{});
  } else {
    static_assert(sizeof(T) == 0, "a stored type without a footprint rule");
  }
}

}  // namespace qh_collab_protocol::protocol::footprint
