#pragma once
// A ship's splash volumes: the named boxes of its splash file, mirrored into the armor viewer's axes,
// which hit location lists each box, and the zone label of a box for the splash-box list. Built on the
// ship loader's thread, read-only afterwards.

#include "dovuzeruro/game_params/types.hpp"
#include "dovuzeruro/models/geometry.hpp"

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillhaven::armor_splash {

using SplashBox = dovuzeruro::models::SplashBox;
using HitLocations = std::unordered_map<std::string, dovuzeruro::game_params::HitLocation>;

struct SplashData {
  std::vector<SplashBox> boxes;  // file order; z of min at most z of max
  std::map<std::string, std::vector<std::string>> hit_location_boxes;
  std::map<std::string, std::string> box_hit_locations;
};

struct SplashBoxGroup {
  std::string label;
  std::vector<std::string> box_names;  // file order
  friend bool operator==(const SplashBoxGroup&, const SplashBoxGroup&) = default;
};

// The zone key of a box name: the letter-only parts after its first "_SB_" (or of the whole name).
[[nodiscard]] std::string splash_zone_key(std::string_view box_name);
// The zone's label followed by the numbered tail ("Citadel 1", "Bow 2.3").
[[nodiscard]] std::string splash_zone_label(std::string_view box_name);

// None without file bytes or when they do not parse.
[[nodiscard]] std::optional<SplashData> build_splash_data(std::optional<std::span<const std::uint8_t>> file,
                                                          const HitLocations* hit_locations);

// The boxes grouped by zone label, labels in byte order.
[[nodiscard]] std::vector<SplashBoxGroup> group_splash_boxes_by_zone(const std::vector<SplashBox>& boxes);

}  // namespace quillhaven::armor_splash
