#pragma once
// Small operations on typed parameters that other subsystems call: modernization fit, camera rings,
// hull model paths and the model parsers' error texts.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "dovuzeruro/game_params/types.hpp"

namespace dovuzeruro::game_params {

bool modernization_applies(const Modernization& modernization, std::string_view ship_name, std::uint32_t ship_level,
                           std::string_view ship_species_name, std::string_view ship_nation,
                           std::string_view ship_group);

// A camera ellipse at one zoom (FOV fraction): semi-axes along x and z, and its centre.
struct CameraRing {
  std::array<float, 2> semi_axes{};
  std::array<float, 3> pos_center{};
  friend bool operator==(const CameraRing&, const CameraRing&) = default;
};
// Whether a trajectory's letter tags let the camera height raise its rings: one of A, M, O, T and none
// of B, P, b.
bool camera_tags_raise_height(std::string_view tags);
// The inner ellipse at `zoom` (clamped to 0..1; NaN is 0), its centre raised by 2 `height` unless the
// trajectory ignores the height multiplier or its tags say otherwise.
CameraRing inner_ring_at(const CameraTrajectory& trajectory, float zoom, float height);
// The outer ellipse by the same rule; none without one.
std::optional<CameraRing> outer_ring_at(const CameraTrajectory& trajectory, float zoom, float height);
inline std::optional<CameraRing> camera_ring_at(const CameraTrajectory& trajectory, float zoom, float height) {
  return outer_ring_at(trajectory, zoom, height);
}

// The hull model of a named hull configuration of a ship.
std::optional<std::string_view> hull_model_path(const Vehicle& vehicle, std::string_view hull_name);

namespace parser_utils {

struct TooShort {
  std::size_t offset = 0;
  std::size_t need = 0;
  std::size_t have = 0;
};
struct OffsetOutOfBounds {
  std::size_t offset = 0;
  std::size_t data_len = 0;
};
struct Other {
  std::string message;
};
struct ParseError {
  std::variant<TooShort, OffsetOutOfBounds, Other> error;
  std::string to_string() const;
};

}  // namespace parser_utils

}  // namespace dovuzeruro::game_params
