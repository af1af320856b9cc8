#pragma once
// The values behind the paint menu's and edit popups' rows: radii and sizes in km, an annotation's size,
// a chosen ship's fresh configuration, a ship parameter's hulls and the hull list.

#include "qh_collab_ui/types/annotation_layer.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovuzeruro::game_params {
struct Param;
}

namespace quillhaven::replay::tactics {

using qh_collab_ui::Annotation;
using ShipAnnotation = qh_collab_ui::annotation::Ship;

// A capture point's radius (world units of 30 m) in km, and back.
float cap_radius_km(float radius);
float cap_radius_from_km(float km);

// A circle's radius (map units) on a map `space_size` world units across, in km, and back.
float circle_radius_km(float size, std::int32_t space_size);
float circle_radius_from_km(float km, std::int32_t space_size);

// What the "Size" row edits: a circle's or triangle's radius, a rectangle's mean half size; none for
// other kinds.
std::optional<float> annotation_size(const Annotation& annotation);
// Sets that size; a rectangle scales both half sizes alike, keeping its shape. Sizes not above zero and
// unchanged sizes change nothing. True when the annotation changed.
bool set_annotation_size(Annotation& annotation, float size);

// A ship chosen from the catalogue: its class, its name and id, and nothing of what was set before
// (default hull, no modifiers, no range circles).
void choose_ship(ShipAnnotation& ship, std::string_view species, std::string_view display_name, std::uint64_t param_id);

// The names of a ship parameter's hull upgrades in the order its table yields them; empty for anything
// that is not a ship with hull data.
std::vector<std::string> collect_hull_names(const dovuzeruro::game_params::Param& param);

// The hull combo box's entries: one per name, selected when it equals `current`; picking another copies
// its name into `current`. True when `current` changed. Names are drawn as text, never as ids.
bool hull_select_options(const std::vector<std::string>& hulls, std::string& current);
inline bool hull_items(const std::vector<std::string>& hulls, std::string& current) {
  return hull_select_options(hulls, current);
}

}  // namespace quillhaven::replay::tactics
