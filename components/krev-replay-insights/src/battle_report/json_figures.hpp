#pragma once
// How the post-battle results' numbers are read. They arrive as non-negative integers, negative integers or
// floating-point numbers; each kind of figure takes them its own way and tells absent from zero.

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <algorithm>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "krev_battle_world/report/players.hpp"
#include "krev_core/saturating_cast.hpp"

namespace krev_replay_insights::battle_report::detail {

using krev_battle_world::report::JsonValue;

// A non-negative integer; anything else is absent.
inline std::optional<std::uint64_t> counter_of(const JsonValue* v) {
  if (v == nullptr) return std::nullopt;
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v->is_number_integer()) {
    const auto value = v->get<std::int64_t>();
    if (value >= 0) return static_cast<std::uint64_t>(value);
  }
  return std::nullopt;
}

// Any integer that fits a signed 64-bit value.
inline std::optional<std::int64_t> signed_of(const JsonValue* v) {
  if (v == nullptr) return std::nullopt;
  if (v->is_number_unsigned()) {
    const auto value = v->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  return std::nullopt;
}

// Any number as an unsigned amount: negatives and NaN give 0, fractions truncate, large values saturate.
inline std::uint64_t amount_of(const JsonValue* v) {
  if (v == nullptr) return 0;
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v->is_number_integer()) {
    const auto value = v->get<std::int64_t>();
    return value < 0 ? 0 : static_cast<std::uint64_t>(value);
  }
  if (v->is_number_float()) return krev_core::saturating_cast<std::uint64_t>(v->get<double>());
  return 0;
}

// Reads the members of one results object, indexing its keys once: the tables look up some hundred keys
// in objects of about as many members.
class FigureReader {
 public:
  explicit FigureReader(const JsonValue& value) {
    if (!value.is_object()) return;
    index_.reserve(value.size());
    for (auto it = value.begin(); it != value.end(); ++it) index_.emplace_back(it.key(), &it.value());
    // Stable, so a repeated key finds its first member.
    std::ranges::stable_sort(index_, {}, &Entry::first);
  }

  const JsonValue* find(std::string_view key) const {
    const auto it = std::ranges::lower_bound(index_, key, {}, &Entry::first);
    return it == index_.end() || it->first != key ? nullptr : it->second;
  }
  std::optional<std::uint64_t> counter(std::string_view key) const { return counter_of(find(key)); }
  std::optional<std::uint64_t> nonzero_counter(std::string_view key) const {
    auto value = counter(key);
    if (value == 0u) return std::nullopt;
    return value;
  }
  std::optional<std::int64_t> signed_figure(std::string_view key) const { return signed_of(find(key)); }
  std::uint64_t amount(std::string_view key) const { return amount_of(find(key)); }
  std::optional<double> float_figure(std::string_view key) const {
    const JsonValue* v = find(key);
    if (v == nullptr || !v->is_number()) return std::nullopt;
    return v->get<double>();
  }

 private:
  using Entry = std::pair<std::string_view, const JsonValue*>;
  std::vector<Entry> index_;
};

}  // namespace krev_replay_insights::battle_report::detail
