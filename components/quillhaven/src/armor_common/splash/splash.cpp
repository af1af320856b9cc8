#include "quillhaven/armor_common/splash/splash.hpp"

#include "krev_core/unicode.hpp"

#include <algorithm>
#include <cmath>

namespace quillhaven::armor_splash {

namespace {

// The parts after the first "_SB_", split at every "_".
std::vector<std::string_view> name_parts(std::string_view name) {
  if (const auto at = name.find("_SB_"); at != std::string_view::npos) name.remove_prefix(at + 4);
  std::vector<std::string_view> parts;
  while (true) {
    const auto cut = name.find('_');
    parts.push_back(name.substr(0, cut));
    if (cut == std::string_view::npos) break;
    name.remove_prefix(cut + 1);
  }
  return parts;
}

std::string join(std::span<const std::string_view> parts, char separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.push_back(separator);
    out.append(parts[i]);
  }
  return out;
}

std::size_t letter_parts(const std::vector<std::string_view>& parts) {
  std::size_t n = 0;
  while (n < parts.size() && krev_core::is_all_alphabetic(parts[n])) ++n;
  return n;
}

std::string label_of_key(const std::string& key) {
  static const std::map<std::string, std::string, std::less<>> kLabels = {{"cit", "Citadel"},
                                                                          {"cas", "Casemate"},
                                                                          {"cit_ammo", "Magazine"},
                                                                          {"ruder", "Steering Gear"},
                                                                          {"ssc", "Superstructure (casemate)"},
                                                                          {"ss", "Superstructure"},
                                                                          {"engine", "Engine"},
                                                                          {"bow", "Bow"},
                                                                          {"stern", "Stern"},
                                                                          {"gk", "Turret"}};
  const auto it = kLabels.find(key);
  return it == kLabels.end() ? key : it->second;
}

// Mirrors z into the viewer's axes; a NaN end takes the other one.
void mirror_z(SplashBox& box) {
  float a = -box.min[2];
  float b = -box.max[2];
  if (std::isnan(a)) a = b;
  if (std::isnan(b)) b = a;
  box.min[2] = std::min(a, b);
  box.max[2] = std::max(a, b);
}

}  // namespace

std::string splash_zone_key(std::string_view box_name) {
  const auto parts = name_parts(box_name);
  return join(std::span(parts).first(letter_parts(parts)), '_');
}

std::string splash_zone_label(std::string_view box_name) {
  const auto parts = name_parts(box_name);
  const std::size_t n = letter_parts(parts);
  std::string label = label_of_key(join(std::span(parts).first(n), '_'));
  if (n < parts.size()) {
    label.push_back(' ');
    label += join(std::span(parts).subspan(n), '.');
  }
  return label;
}

std::optional<SplashData> build_splash_data(std::optional<std::span<const std::uint8_t>> file,
                                            const HitLocations* hit_locations) {
  if (!file) return std::nullopt;
  auto boxes = dovuzeruro::models::parse_splash_boxes(*file);
  if (!boxes) return std::nullopt;
  SplashData data;
  data.boxes = std::move(*boxes);
  for (SplashBox& box : data.boxes) mirror_z(box);
  if (hit_locations != nullptr) {
    for (const auto& [key, location] : *hit_locations) {
      for (const std::string& name : location.splash_boxes) data.box_hit_locations[name] = key;
      data.hit_location_boxes[key] = location.splash_boxes;
    }
  }
  return data;
}

std::vector<SplashBoxGroup> group_splash_boxes_by_zone(const std::vector<SplashBox>& boxes) {
  std::map<std::string, std::vector<std::string>> groups;
  for (const SplashBox& box : boxes) groups[label_of_key(splash_zone_key(box.name))].push_back(box.name);
  std::vector<SplashBoxGroup> out;
  out.reserve(groups.size());
  for (auto& [label, names] : groups) out.push_back({label, std::move(names)});
  return out;
}

}  // namespace quillhaven::armor_splash
