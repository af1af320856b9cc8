#pragma once
// The fire sections of a ship's hull: the "EP_Fire_<n>" nodes of the skeleton extenders beside the hull's
// .model file, each reduced to its position along the ship, and the section nearest to a hit.

#include "dovuzeruro/data/assets_bin.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dovuzeruro::models {

// One bit per section in the game's burning flags.
inline constexpr std::uint8_t kMaxFireSections = 4;
// Node translations and hit offsets are scaled by this before they are compared.
inline constexpr float kFireNodeScale = 15.0F;

struct FireNodeError {
  enum class Kind {
    NoBurnNodes,
    TooManyBurnNodes,
    HullNotInAssets,
    ExtenderUnreadable,
    DuplicateFireNode,
    MissingFireNode,
    FireNodeCountMismatch,
  };
  Kind kind = Kind::NoBurnNodes;
  std::string hull;
  std::uint64_t count = 0;  // TooManyBurnNodes: the count; FireNodeCountMismatch: the expected count
  std::uint64_t found = 0;  // FireNodeCountMismatch
  std::uint8_t maximum = kMaxFireSections;
  std::uint8_t number = 0;  // DuplicateFireNode, MissingFireNode: the section number
  std::string extender;     // ExtenderUnreadable: the extender's file name
  std::string reason;       // ExtenderUnreadable

  std::string to_string() const;
};

// The positions of the hull's fire sections in section order: exactly `burn_node_count` values, each the
// z translation of node "EP_Fire_<k>" times kFireNodeScale. `hull` is the path of the hull's .model file.
[[nodiscard]] std::expected<std::vector<float>, FireNodeError> fire_nodes_for_model(const data::AssetsBin& assets,
                                                                                    const data::PathIdIndex& index,
                                                                                    std::string_view hull,
                                                                                    std::size_t burn_node_count);

// The index of the section nearest to `hit` along the ship, or nothing when the hit lies outside the box
// around the hull or there are no positions. Points are world x, y (up), z; angles are radians.
std::optional<std::size_t> fire_node_index(std::span<const float> positions, const std::array<float, 3>& hit,
                                           const std::array<float, 3>& ship_position, float heading, float second_angle,
                                           float third_angle);

}  // namespace dovuzeruro::models
