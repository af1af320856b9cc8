#pragma once
// How the post-battle results' numbers are read. They arrive as non-negative integers, negative integers or
// floating-point numbers; each kind of figure takes them its own way and tells absent from zero.

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <algorithm>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "krev_battle_world/report/players.hpp"
#include "krev_replay_insights/battle_report/result_row.hpp"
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

// The names of a positional record's fields: name -> position, as a build's constants give them. The
// texts belong to the constants document, which outlives every reader of the table.
class PositionTable {
 public:
  // Adds a name in table order; the names of one table are distinct (the keys of one object).
  void add(std::string_view name, std::uint64_t position) { ordered_.emplace_back(name, position); }
  // Call once after the last add.
  void seal() {
    by_name_.reserve(ordered_.size());
    for (const auto& [name, position] : ordered_) by_name_.emplace(name, position);
  }
  std::optional<std::uint64_t> position(std::string_view name) const {
    const auto it = by_name_.find(name);
    if (it == by_name_.end()) return std::nullopt;
    return it->second;
  }
  template <class F>
  void for_each(F&& f) const {
    for (const auto& [name, position] : ordered_) f(name, position);
  }

 private:
  using Entry = std::pair<std::string_view, std::uint64_t>;
  std::vector<Entry> ordered_;
  std::unordered_map<std::string_view, std::uint64_t> by_name_;
};

// Reads the members of one results entry: an object by its keys, indexed once (the tables look up some
// hundred keys in objects of about as many members), or a positional array through its position table.
class FigureReader {
 public:
  explicit FigureReader(const JsonValue& value) {
    if (!value.is_object()) return;
    object_ = &value;
    index_.reserve(value.size());
    for (auto it = value.begin(); it != value.end(); ++it) index_.emplace_back(it.key(), &it.value());
    // Stable, so a repeated key finds its first member.
    std::ranges::stable_sort(index_, {}, &Entry::first);
  }
  FigureReader(const JsonValue& array, const PositionTable& table) : array_(&array), table_(&table) {}

  const JsonValue* find(std::string_view key) const {
    if (table_ != nullptr) {
      const auto position = table_->position(key);
      return position && *position < array_->size() ? &(*array_)[static_cast<std::size_t>(*position)] : nullptr;
    }
    const auto it = std::ranges::lower_bound(index_, key, {}, &Entry::first);
    return it == index_.end() || it->first != key ? nullptr : it->second;
  }
  // Every member in the entry's order: an object's own order, or the position table's.
  template <class F>
  void for_each(F&& f) const {
    if (table_ != nullptr) {
      table_->for_each([&](std::string_view name, std::uint64_t position) {
        if (position < array_->size()) f(name, (*array_)[static_cast<std::size_t>(position)]);
      });
    } else if (object_ != nullptr) {
      for (auto it = object_->begin(); it != object_->end(); ++it) f(std::string_view(it.key()), it.value());
    }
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
  const JsonValue* object_ = nullptr;
  std::vector<Entry> index_;
  const JsonValue* array_ = nullptr;
  const PositionTable* table_ = nullptr;
};

// What one field of an interaction record feeds: a damage table entry, a named damage field, a total
// (fires, floods, citadels, crits); -1 for none.
struct InteractionSlot {
  int damage = -1;
  int named = -1;
  int total = -1;
};
// The slots of a positional interaction record's fields, by position.
using InteractionLayout = std::vector<InteractionSlot>;
// From the constants' list of interaction field names; a name that is not a text feeds nothing.
InteractionLayout interaction_layout(const JsonValue& names);

// One player's results entry as the report found it: its reader and, for a positional entry, the layout
// of its positional interaction records.
struct ResultsEntry {
  FigureReader reader;
  const InteractionLayout* interactions = nullptr;
};

// player_result_row over an entry as the report found it; null without results.
PlayerResultRow player_result_row(const ReplayPlayer& player, const BattleReport& report, GameData data,
                                  const ResultsEntry* results);

}  // namespace krev_replay_insights::battle_report::detail
