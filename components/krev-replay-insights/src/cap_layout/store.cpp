/*
 * Keeps the set of cap layouts, one per key of map id and scenario config id, and recognises
 * layouts that repeat the points of another on the same map. insert refuses such repeats, while
 * remove_duplicate_keys drops those that got in another way; both judge by cap_points_equal. The
 * listing queries go by the map id inside a layout, not by the one in its key.
 */
#include <algorithm>
#include <bit>

#include "krev_replay_insights/cap_layout/layout.hpp"

namespace krev_replay_insights::cap_layout {

// Sorts pointers to both sets by index and compares them pairwise, so the order of the input does
// not matter. Only position and radius decide: points indexed 0 and 1 equal points indexed 5 and 6
// at the same places, whatever their team or kind.
bool cap_points_equal(std::span<const CapLayoutPoint> a, std::span<const CapLayoutPoint> b) {
  if (a.size() != b.size()) return false;
  auto by_index = [](std::span<const CapLayoutPoint> points) {
    std::vector<const CapLayoutPoint*> refs;
    refs.reserve(points.size());
    for (const auto& p : points) refs.push_back(&p);
    std::ranges::stable_sort(refs, {}, &CapLayoutPoint::index);
    return refs;
  };
  const auto left = by_index(a);
  const auto right = by_index(b);
  for (std::size_t i = 0; i < left.size(); ++i) {
    const auto& p = *left[i];
    const auto& q = *right[i];
    // Positions by bit pattern (so -0 and +0 differ, a NaN matches itself); the radius by value.
    if (std::bit_cast<std::uint32_t>(p.x) != std::bit_cast<std::uint32_t>(q.x) ||
        std::bit_cast<std::uint32_t>(p.z) != std::bit_cast<std::uint32_t>(q.z) || !(p.radius == q.radius)) {
      return false;
    }
  }
  return true;
}

bool CapLayoutDb::insert(CapLayout layout) {
  const CapLayoutKey key{layout.map_id, layout.scenario_config_id};
  if (entries_.contains(key)) return false;
  // By the stored layouts' own map ids, which a layout read from the table may not share with its key.
  for (const auto& [other_key, other] : entries_) {
    if (other.map_id == layout.map_id && cap_points_equal(other.points, layout.points)) return false;
  }
  entries_.emplace(key, std::move(layout));
  return true;
}

bool CapLayoutDb::contains(std::uint32_t map_id, std::uint32_t scenario_config_id) const {
  return entries_.contains({map_id, scenario_config_id});
}

std::vector<CapLayoutKey> CapLayoutDb::remove_duplicate_keys() {
  // Duplicates are marked in one pass and erased in another, so the references held during the
  // comparisons stay valid.
  std::vector<Entries::iterator> order;
  order.reserve(entries_.size());
  for (auto it = entries_.begin(); it != entries_.end(); ++it) order.push_back(it);
  std::vector<bool> marked(order.size(), false);
  for (std::size_t i = 0; i < order.size(); ++i) {
    // The first layout of a group in iteration order survives. With equal layouts at 0, 2 and 5,
    // round 0 marks 2 and 5, and neither serves as a reference later.
    if (marked[i]) continue;
    const auto& first = order[i]->second;
    for (std::size_t j = i + 1; j < order.size(); ++j) {
      if (marked[j]) continue;
      const auto& later = order[j]->second;
      if (later.map_id == first.map_id && cap_points_equal(first.points, later.points)) marked[j] = true;
    }
  }
  std::vector<CapLayoutKey> removed;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (!marked[i]) continue;
    removed.push_back(order[i]->first);
    entries_.erase(order[i]);
  }
  return removed;
}

std::size_t CapLayoutDb::remove_duplicates() { return remove_duplicate_keys().size(); }

// The pointers lead into entries_, so removing a layout leaves its pointer dangling. Layouts of
// the same game mode keep their order in entries_.
std::vector<const CapLayout*> CapLayoutDb::layouts_for_map(std::uint32_t map_id) const {
  std::vector<const CapLayout*> out;
  for (const auto& [key, layout] : entries_) {
    if (layout.map_id == map_id) out.push_back(&layout);
  }
  std::ranges::stable_sort(out, {}, &CapLayout::game_mode);
  return out;
}

std::vector<std::pair<std::uint32_t, std::string>> CapLayoutDb::known_maps() const {
  std::vector<std::pair<std::uint32_t, std::string>> out;
  for (const auto& [key, layout] : entries_) {
    const bool seen = std::ranges::any_of(out, [&](const auto& m) { return m.first == layout.map_id; });
    // The first layout met for a map supplies its name; differing names in later ones are ignored.
    if (!seen) out.emplace_back(layout.map_id, layout.map_name);
  }
  // std::string orders by unsigned bytes, a prefix first.
  std::ranges::stable_sort(out, {}, &std::pair<std::uint32_t, std::string>::second);
  return out;
}

}  // namespace krev_replay_insights::cap_layout
