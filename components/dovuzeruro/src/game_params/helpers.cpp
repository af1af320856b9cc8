/*
 * Answers small questions about parsed params: whether a modernization fits a ship, where a camera
 * ring lies at a given zoom, and which model a hull uses. Both ring functions feed one shared
 * interpolation, so the inner and outer rings clamp zoom and apply height alike. The parser error
 * text is also built here. The functions keep no state and report absent data as an empty
 * optional.
 */
#include "dovuzeruro/game_params/helpers.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace dovuzeruro::game_params {

namespace {
// The element and value types are separate so that a list of strings can be searched with a
// string_view without building a temporary string.
template <class T, class V>
bool holds(const std::vector<T>& list, const V& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}
}  // namespace

// An exclusion wins over everything, including an explicit listing in ships. A listed ship then
// passes whatever its group, nation, type or level; any other ship must match all four lists, so
// an empty list there admits only listed ships.
bool modernization_applies(const Modernization& m, std::string_view ship_name, std::uint32_t ship_level,
                           std::string_view ship_species_name, std::string_view ship_nation,
                           std::string_view ship_group) {
  if (holds(m.excludes, ship_name)) return false;
  const bool listed = holds(m.ships, ship_name);
  if (!holds(m.groups, ship_group)) return listed;
  if (!holds(m.nations, ship_nation)) return listed;
  if (!holds(m.ship_types, ship_species_name)) return listed;
  return holds(m.ship_levels, ship_level) || listed;
}

namespace {

CameraRing ring_at(const std::array<std::array<float, 3>, 2>& pos_center,
                   const std::array<std::array<float, 2>, 2>& semi_axes, bool ignore_height_multiplier,
                   std::string_view tags, float zoom, float height) {
  // NaN needs its own test because std::clamp would pass it through and it would spread into each
  // coordinate.
  const float t = std::isnan(zoom) ? 0.0F : std::clamp(zoom, 0.0F, 1.0F);
  CameraRing ring;
  // Linear blend between the two end points: with 10 and 30 at zoom 0.25 the result is 10 + 20 *
  // 0.25 = 15.
  for (std::size_t i = 0; i < 3; ++i) ring.pos_center[i] = pos_center[0][i] + (pos_center[1][i] - pos_center[0][i]) * t;
  for (std::size_t i = 0; i < 2; ++i) ring.semi_axes[i] = semi_axes[0][i] + (semi_axes[1][i] - semi_axes[0][i]) * t;
  // Only the second coordinate is raised, after blending, so the lift does not depend on zoom: a
  // blended 15 with height 3 becomes 21.
  if (!ignore_height_multiplier && camera_tags_raise_height(tags)) ring.pos_center[1] += 2.0F * height;
  return ring;
}

}  // namespace

// Needs at least one letter of the first set and none of the second, and case counts. "A" raises
// the ring, "AB" does not, and empty tags do not either.
bool camera_tags_raise_height(std::string_view tags) {
  return tags.find_first_of("AMOT") != std::string_view::npos && tags.find_first_of("BPb") == std::string_view::npos;
}

CameraRing inner_ring_at(const CameraTrajectory& trajectory, float zoom, float height) {
  return ring_at(trajectory.pos_center, trajectory.semi_axes, trajectory.ignore_height_multiplier, trajectory.tags,
                 zoom, height);
}

std::optional<CameraRing> outer_ring_at(const CameraTrajectory& trajectory, float zoom, float height) {
  if (!trajectory.outer) return std::nullopt;
  const Trajectory& o = *trajectory.outer;
  return ring_at(o.pos_center, o.semi_axes, o.ignore_height_multiplier, trajectory.tags, zoom, height);
}

// The returned view points into the vehicle's own data, so it must not outlive the vehicle or a
// change to that path. A vehicle without config data, an unknown hull and a hull without a model
// all give nullopt.
std::optional<std::string_view> hull_model_path(const Vehicle& vehicle, std::string_view hull_name) {
  if (!vehicle.config_data) return std::nullopt;
  auto it = vehicle.config_data->hull_upgrades.find(std::string(hull_name));
  if (it == vehicle.config_data->hull_upgrades.end() || !it->second.hull_model_path) return std::nullopt;
  return std::string_view(*it->second.hull_model_path);
}

namespace parser_utils {

namespace {
std::string hex(std::size_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%zx", v);
  return buf;
}
}  // namespace

std::string ParseError::to_string() const {
  if (const auto* e = std::get_if<TooShort>(&error)) {
    return "data too short: need " + std::to_string(e->need) + " bytes at offset 0x" + hex(e->offset) + ", have " +
           std::to_string(e->have);
  }
  if (const auto* e = std::get_if<OffsetOutOfBounds>(&error)) {
    return "array offset 0x" + hex(e->offset) + " is out of bounds (data length 0x" + hex(e->data_len) + ")";
  }
  // The last alternative is fetched without a test, so a new alternative in the variant needs its
  // own branch above; otherwise std::get throws here.
  return "parse error: " + std::get<Other>(error).message;
}

}  // namespace parser_utils

}  // namespace dovuzeruro::game_params
