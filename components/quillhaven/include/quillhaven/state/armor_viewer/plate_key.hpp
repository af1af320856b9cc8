#pragma once
// The identity of one armor plate: every triangle with the same zone, material and thickness in tenths
// of a millimetre counts as one plate for hiding, showing and highlighting.

#include "quillhaven/state/armor_viewer/zone_thickness.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace quillhaven::state::armor_viewer {

struct PlateKey {
  std::string zone;
  std::string material;
  std::int32_t thickness_tenths = 0;  // thickness_key of the millimetres

  static PlateKey of(std::string zone, std::string material, float millimetres) {
    return {std::move(zone), std::move(material), thickness_key(millimetres)};
  }
  friend bool operator==(const PlateKey&, const PlateKey&) = default;
  friend auto operator<=>(const PlateKey&, const PlateKey&) = default;
};

// A (zone, material) group of plates.
using PlateGroup = std::pair<std::string, std::string>;

struct PlateKeyHash {
  std::size_t operator()(const PlateKey& key) const {
    const std::size_t a = std::hash<std::string>{}(key.zone);
    const std::size_t b = std::hash<std::string>{}(key.material);
    return (a * 1000003U) ^ (b * 31U) ^ std::hash<std::int32_t>{}(key.thickness_tenths);
  }
};

struct PlateGroupHash {
  std::size_t operator()(const PlateGroup& group) const {
    return (std::hash<std::string>{}(group.first) * 1000003U) ^ std::hash<std::string>{}(group.second);
  }
};

}  // namespace quillhaven::state::armor_viewer
