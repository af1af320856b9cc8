#pragma once
// How capture-point and zone properties are read, and the capped growth of the zone lists. Shared by the
// creation of zones and their later updates.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "dovuzeruro/rpc/arg_value.hpp"
#include "krev_battle_world/log.hpp"
#include "krev_battle_world/resources.hpp"

namespace krev_battle_world::zone_values {

using dovuzeruro::rpc::ArgValue;
using dovuzeruro::rpc::FixedDict;

// Any integer kind as 64 bits: unsigned kinds zero-extended (a Uint64 beyond the signed range keeps its
// bits), signed kinds sign-extended. A negative value read as an index is therefore huge.
inline std::optional<std::int64_t> integer(const ArgValue* value) {
  if (value == nullptr) return std::nullopt;
  return std::visit(
      [](const auto& v) -> std::optional<std::int64_t> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
          return static_cast<std::int64_t>(v);
        } else if constexpr (std::is_integral_v<T>) {
          return static_cast<std::int64_t>(static_cast<std::uint64_t>(v));
        } else {
          return std::nullopt;
        }
      },
      value->value);
}
inline std::optional<std::uint64_t> unsigned_integer(const ArgValue* value) {
  const auto v = integer(value);
  return v ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(*v)) : std::nullopt;
}

// An integer or a Float32 or Float64, as f32.
inline std::optional<float> number(const ArgValue* value) {
  if (value == nullptr) return std::nullopt;
  const auto v = value->as_f64();
  return v ? std::optional<float>(static_cast<float>(*v)) : std::nullopt;
}

inline std::optional<float> float32(const ArgValue* value) {
  if (value == nullptr) return std::nullopt;
  const float* v = value->get_if<float>();
  return v != nullptr ? std::optional<float>(*v) : std::nullopt;
}

// An integer, true when it is not 0.
inline std::optional<bool> flag(const ArgValue* value) {
  const auto v = integer(value);
  return v ? std::optional<bool>(*v != 0) : std::nullopt;
}

// The low 32 bits of an integer.
inline std::optional<std::uint32_t> type_id(const ArgValue* value) {
  return value != nullptr ? value->as_u32_bits() : std::nullopt;
}

inline const FixedDict* dict(const ArgValue* value) { return value != nullptr ? value->as_dict() : nullptr; }
// A dictionary with at least one field.
inline const FixedDict* filled_dict(const ArgValue* value) {
  const FixedDict* d = dict(value);
  return d != nullptr && d->size() > 0 ? d : nullptr;
}
inline const ArgValue::Array* array(const ArgValue* value) { return value != nullptr ? value->as_array() : nullptr; }
inline const ArgValue* field(const FixedDict* d, std::string_view name) {
  return d != nullptr ? d->get(name) : nullptr;
}

// A String as lossy UTF-8, or an Array whose integer elements give one byte each (their low byte) as strict
// UTF-8, empty when invalid; anything else is empty.
std::string name(const ArgValue* value);

// Whether a list may grow to hold `count` entries from `start` on: start + count within `cap`, without
// overflowing.
inline bool fits_within(std::uint64_t start, std::uint64_t count, std::size_t cap) {
  return start <= cap && count <= cap - start;
}

// Whether the weather-zone list may hold `count` entries from `start` on. When it may not, the caller drops
// the update; the first such drop of a world is logged.
bool weather_zones_fit(const ComponentWorld& world, std::uint64_t start, std::uint64_t count, log::Target target);

}  // namespace krev_battle_world::zone_values
