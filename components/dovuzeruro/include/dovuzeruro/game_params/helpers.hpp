#pragma once
// Small operations on typed parameters that other subsystems call: burn chance, modernization fit,
// camera rings, hull model paths, hexadecimal id texts and the model parsers' error texts.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "dovuzeruro/game_params/types.hpp"

namespace dovuzeruro::game_params {

struct BurnChance {
  float value = 0;
  // The six keys in the order of the formula, each with whether it adds (true) or multiplies.
  std::array<std::pair<std::string_view, bool>, 6> applied{};
};

// ((base * m * l) + h) * g + f + e in 32-bit floats, factors read from `modifiers` by key.
BurnChance burn_chance_params(std::uint32_t tier, float base, const std::unordered_map<std::string, float>& modifiers,
                              bool small_caliber);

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

// "0x" and 16 lower-case hex digits.
std::string hex_id_text(std::uint64_t id);
// A JSON string of hex_id_text.
std::string serialize_hex_id(std::uint64_t id);
// A JSON array of hex id strings, one per line, written as a member value at `depth` with `unit`
// as the indent ("[]" when empty).
std::string serialize_hex_ids(const std::vector<std::uint64_t>& ids, std::size_t depth, std::string_view unit = "  ");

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
