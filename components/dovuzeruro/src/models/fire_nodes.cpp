/*
 * Finds where a hull's fire nodes lie along its length and decides which of them a hit belongs to.
 * fire_nodes_for_model collects the nodes from the skeleton extenders beside the hull model and
 * returns their positions in section order, or an error naming the hull. fire_node_index moves a
 * world-space hit into the ship's frame and compares it with those positions. Both apply
 * kFireNodeScale, so the two sides are in the same unit.
 */
#include "dovuzeruro/models/fire_nodes.hpp"

#include "dovuzeruro/models/skeleton_extender.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace dovuzeruro::models {
namespace {

constexpr std::string_view kFireNodePrefix = "EP_Fire_";
constexpr std::string_view kExtenderEnding = "_ep.skel_ext";

// Sets only the kind and hull. The call site must fill in the other fields that to_string prints
// for that kind.
std::unexpected<FireNodeError> fail(FireNodeError::Kind kind, std::string_view hull) {
  FireNodeError e;
  e.kind = kind;
  e.hull = std::string(hull);
  return std::unexpected(std::move(e));
}

std::unexpected<FireNodeError> unreadable(std::string_view hull, std::string_view extender, std::string reason) {
  auto e = fail(FireNodeError::Kind::ExtenderUnreadable, hull);
  e.error().extender = std::string(extender);
  e.error().reason = std::move(reason);
  return e;
}

// The section number of a fire node's name: "EP_Fire_" and decimal digits only, leading zeros allowed.
std::optional<std::uint8_t> fire_section_number(std::string_view name) {
  if (!name.starts_with(kFireNodePrefix)) return std::nullopt;
  const auto digits = name.substr(kFireNodePrefix.size());
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t number = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;  // too large
  // The range check comes before the narrowing cast and keeps number - 1 a valid slot index.
  // "EP_Fire_01" and "EP_Fire_1" both give 1 and so count as duplicates.
  if (number < 1 || number > kMaxFireSections) return std::nullopt;
  return static_cast<std::uint8_t>(number);
}

}  // namespace

std::string FireNodeError::to_string() const {
  switch (kind) {
    case Kind::NoBurnNodes: return fmt::format("hull {} has no burn nodes", hull);
    case Kind::TooManyBurnNodes:
      return fmt::format("hull {}: {} burn nodes exceeds the {} burningFlags bits", hull, count, maximum);
    case Kind::HullNotInAssets: return fmt::format("hull {} is not in assets.bin", hull);
    case Kind::ExtenderUnreadable:
      return fmt::format("hull {}: skeleton extender {} could not be read: {}", hull, extender, reason);
    case Kind::DuplicateFireNode:
      return fmt::format("hull {}: fire node EP_Fire_{} is defined by more than one skeleton extender", hull, number);
    case Kind::MissingFireNode: return fmt::format("hull {}: fire node EP_Fire_{} is missing", hull, number);
    case Kind::FireNodeCountMismatch:
      return fmt::format("hull {}: expected {} fire nodes, found {}", hull, count, found);
  }
  return "fire node error";
}

std::expected<std::vector<float>, FireNodeError> fire_nodes_for_model(const data::AssetsBin& assets,
                                                                      const data::PathIdIndex& index,
                                                                      std::string_view hull,
                                                                      std::size_t burn_node_count) {
  if (burn_node_count == 0) return fail(FireNodeError::Kind::NoBurnNodes, hull);
  if (burn_node_count > kMaxFireSections) {
    auto e = fail(FireNodeError::Kind::TooManyBurnNodes, hull);
    e.error().count = burn_node_count;
    return e;
  }
  const auto found_hull = assets.find_path_entry(hull, index);
  if (!found_hull) return fail(FireNodeError::Kind::HullNotInAssets, hull);
  // The first member of the result is an index into path_entries(). Extenders are searched only
  // among entries with the same parent.
  const auto folder = assets.path_entries()[found_hull->first].parent_id;

  auto file_name = hull.substr(hull.rfind('/') == std::string_view::npos ? 0 : hull.rfind('/') + 1);
  if (file_name.ends_with(".model")) file_name.remove_suffix(6);
  // For "a/ship.model" the prefix is "ship_", which accepts "ship_ep.skel_ext" but not
  // "ship2_ep.skel_ext". The underscore may serve both the prefix and the ending.
  const std::string prefix = std::string(file_name) + "_";

  // Shared by all matching extenders, so the nodes may be spread over several of them and a
  // section defined twice is noticed.
  std::array<std::optional<float>, kMaxFireSections> slots;
  for (const auto& entry : assets.path_entries()) {
    if (entry.parent_id != folder || !entry.name.starts_with(prefix) || !entry.name.ends_with(kExtenderEnding))
      continue;
    const auto r2p = assets.lookup_r2p(entry.self_id);
    // One extender that cannot be read ends the whole search; skipping it would surface later as a
    // misleading count mismatch.
    if (!r2p) return unreadable(hull, entry.name, "not in the resource-to-prototype map");
    const auto ref = assets.decode_r2p(*r2p);
    if (!ref) return unreadable(hull, entry.name, ref.error().to_string());
    const auto record = assets.record_at(ref->database, ref->record, SkeletonExtender::kRecordSize);
    if (!record) return unreadable(hull, entry.name, record.error().to_string());
    const auto extender = SkeletonExtender::parse(*record);
    if (!extender) return unreadable(hull, entry.name, extender.error().to_string());

    for (std::size_t i = 0; i < extender->node_name_ids.size() && i < extender->matrices.size(); ++i) {
      const auto name = assets.lookup_id(extender->node_name_ids[i]);
      const auto number = name ? fire_section_number(*name) : std::nullopt;
      if (!number) continue;
      auto& slot = slots[*number - 1];
      if (slot) {
        auto e = fail(FireNodeError::Kind::DuplicateFireNode, hull);
        e.error().number = *number;
        return e;
      }
      // Element 14 serves as the position along the hull, the value fire_node_index compares with
      // its scaled length.
      slot = extender->matrices[i][14] * kFireNodeScale;
    }
  }

  const auto found =
      static_cast<std::size_t>(std::ranges::count_if(slots, [](const auto& s) { return s.has_value(); }));
  // A hull with one burn node may have more fire nodes than that, and only the first is used.
  // Otherwise the count must match exactly.
  if (burn_node_count == 1 ? found == 0 : found != burn_node_count) {
    auto e = fail(FireNodeError::Kind::FireNodeCountMismatch, hull);
    e.error().count = burn_node_count;
    e.error().found = found;
    return e;
  }
  std::vector<float> positions;
  positions.reserve(burn_node_count);
  for (std::size_t k = 0; k < burn_node_count; ++k) {
    // A matching count does not rule out gaps: with two expected and only sections 1 and 3 filled,
    // section 2 is reported missing here.
    if (!slots[k]) {
      auto e = fail(FireNodeError::Kind::MissingFireNode, hull);
      e.error().number = static_cast<std::uint8_t>(k + 1);
      return e;
    }
    positions.push_back(*slots[k]);
  }
  return positions;
}

// Returns a zero-based index, so 0 stands for EP_Fire_1 when the positions come from
// fire_nodes_for_model. The angles are in radians.
std::optional<std::size_t> fire_node_index(std::span<const float> positions, const std::array<float, 3>& hit,
                                           const std::array<float, 3>& ship_position, float heading, float second_angle,
                                           float third_angle) {
  if (positions.empty()) return std::nullopt;
  const float dx = hit[0] - ship_position[0];
  const float dy = hit[1] - ship_position[1];
  const float dz = hit[2] - ship_position[2];

  const float sh = std::sin(heading), ch = std::cos(heading);
  // The three rotations build on each other, heading first, so their order matters. With all
  // angles zero, length is dx, side is dz and height is dy, before scaling.
  const float along = sh * dz + ch * dx;
  const float across = ch * dz - sh * dx;
  const float ss = std::sin(second_angle), cs = std::cos(second_angle);
  const float up1 = cs * dy - ss * across;
  const float side = ss * dy + cs * across;
  const float st = std::sin(third_angle), ct = std::cos(third_angle);
  const float length = (ct * along - st * up1) * kFireNodeScale;
  const float height = (st * along + ct * up1) * kFireNodeScale;

  // Needs at least one position, which the early return ensures.
  const auto [lo, hi] = std::ranges::minmax(positions);
  // Written so that a NaN anywhere fails the test.
  const bool inside = length <= hi + 75.0F && std::fabs(side) * kFireNodeScale <= 35.0F && height <= 60.0F &&
                      height >= -20.0F && length >= lo - 75.0F;
  if (!inside) return std::nullopt;

  std::size_t nearest = 0;
  for (std::size_t i = 1; i < positions.size(); ++i) {
    // The strict comparison lets the lower index win a tie: for positions 10 and 20, a length of
    // 15 gives index 0.
    if (std::fabs(positions[i] - length) < std::fabs(positions[nearest] - length)) nearest = i;
  }
  return nearest;
}

}  // namespace dovuzeruro::models
