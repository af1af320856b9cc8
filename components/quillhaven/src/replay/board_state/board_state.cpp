/*
 * Converts board positions and lengths between world units and map-image units, and cap points
 * between the board's own form and the collab protocol's. Points go through the 760-unit playing
 * square and are then stretched by the border scale, while lengths are scaled directly.
 */
#include "quillhaven/replay/board_state/board_state.hpp"

#include <algorithm>
#include <cstdint>

namespace quillhaven::replay::board_state {

namespace {
// The map image keeps a 4-unit border around the 760-unit playing square.
constexpr double kBorderScale = 1.0105263157894737;  // 768 / 760
constexpr double kHalfSquare = 380.0;

double units_per_world(std::int32_t space_size) { return 760.0 / static_cast<double>(space_size); }
}  // namespace

// The world origin lands in the middle of the image: (0 + 380) * 768 / 760 = 384 on both axes.
// World z grows upwards and map y downwards, hence the subtraction for y.
Point world_to_map(float world_x, float world_z, std::int32_t space_size) {
  const double k = units_per_world(space_size);
  return {static_cast<float>((static_cast<double>(world_x) * k + kHalfSquare) * kBorderScale),
          static_cast<float>((kHalfSquare - static_cast<double>(world_z) * k) * kBorderScale)};
}

// Undoes world_to_map step by step, so a change to one needs the mirrored change in the other. The
// minus sign on y turns the axis back.
std::pair<float, float> map_to_world(Point map, std::int32_t space_size) {
  const double k = units_per_world(space_size);
  return {static_cast<float>((static_cast<double>(map.x) / kBorderScale - kHalfSquare) / k),
          static_cast<float>(-(static_cast<double>(map.y) / kBorderScale - kHalfSquare) / k)};
}

float world_length_to_map(float world_units, std::int32_t space_size) {
  return static_cast<float>(static_cast<double>(world_units) * kBoardMapSize / static_cast<double>(space_size));
}

float metres_to_map(float metres, std::int32_t space_size) {
  return static_cast<float>(static_cast<double>(metres) / (static_cast<double>(space_size) * kMetresPerWorldUnit) *
                            kBoardMapSize);
}

// The initialiser is positional and the two structs order their fields differently: team_id comes
// after the radius here but third in from_protocol. The index is cut to 32 bits for the protocol.
qh_collab_client::CapPoint to_protocol(const BoardCapPoint& point) {
  return {
      point.id,    static_cast<std::uint32_t>(point.index), point.world_x, point.world_z, point.radius, point.team_id,
      point.frozen};
}

BoardCapPoint from_protocol(const qh_collab_client::CapPoint& point) {
  return {point.id, point.index, point.team_id, point.world_x, point.world_z, point.radius, point.frozen};
}

std::vector<qh_collab_client::CapPoint> to_protocol(const std::vector<BoardCapPoint>& points) {
  std::vector<qh_collab_client::CapPoint> out;
  out.reserve(points.size());
  for (const BoardCapPoint& point : points) out.push_back(to_protocol(point));
  return out;
}

TextureRef texture_ref(const app::textures::GpuTexture& texture) {
  return {static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(texture.id())),
          static_cast<float>(texture.width()), static_cast<float>(texture.height())};
}

// One above the highest index in use, not the count, so gaps are left alone: indexes 0, 1 and 4
// give 5.
std::uint64_t next_cap_index(const std::vector<BoardCapPoint>& points) {
  if (points.empty()) return 0;
  return std::ranges::max(points, {}, &BoardCapPoint::index).index + 1;
}

}  // namespace quillhaven::replay::board_state
