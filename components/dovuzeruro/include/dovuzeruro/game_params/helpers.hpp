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

struct CameraRing {
  std::array<float, 2> semi_axes{};
  std::array<float, 3> pos_center{};
};
std::optional<CameraRing> outer_ring_at(const CameraTrajectory& trajectory, float zoom, float height);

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
