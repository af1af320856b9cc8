/*
 * Converts, reads and writes the values that the tactics menus edit, and draws one hull list in
 * ImGui. Sizes travel in pairs: a stored radius becomes km for a drag, and the edited km comes
 * back through the inverse function. Nothing here keeps state or takes a lock, so callers must
 * hold whatever they pass in.
 */
#include "quillhaven/replay/tactics/menu_values.hpp"

#include "dovuzeruro/game_params/types.hpp"
#include "quillhaven/replay/board_state/board_state.hpp"

#include <imgui.h>

#include <variant>

namespace quillhaven::replay::tactics {

namespace ann = qh_collab_ui::annotation;
using board_state::kBoardMapSize;
using board_state::kMetresPerWorldUnit;

float cap_radius_km(float radius) { return radius * kMetresPerWorldUnit / 1000.0F; }
float cap_radius_from_km(float km) { return km * 1000.0F / kMetresPerWorldUnit; }

// `size` over kBoardMapSize is a share of the map's width, which `space_size` turns into world
// units: half of kBoardMapSize on a space of 1000 is 500 units before the change to km.
float circle_radius_km(float size, std::int32_t space_size) {
  return size / kBoardMapSize * static_cast<float>(space_size) * kMetresPerWorldUnit / 1000.0F;
}
float circle_radius_from_km(float km, std::int32_t space_size) {
  // Guards the division below; set_annotation_size refuses the 0 returned here.
  if (space_size <= 0) return 0.0F;
  return km * 1000.0F / kMetresPerWorldUnit / static_cast<float>(space_size) * kBoardMapSize;
}

std::optional<float> annotation_size(const Annotation& annotation) {
  if (const auto* circle = std::get_if<ann::Circle>(&annotation)) return circle->radius;
  if (const auto* triangle = std::get_if<ann::Triangle>(&annotation)) return triangle->radius;
  if (const auto* rectangle = std::get_if<ann::Rectangle>(&annotation)) {
    // A rectangle's size is the mean of its half extents, so 30 and 10 count as 20.
    return (rectangle->half_size[0] + rectangle->half_size[1]) / 2.0F;
  }
  return std::nullopt;
}

bool set_annotation_size(Annotation& annotation, float size) {
  const std::optional<float> current = annotation_size(annotation);
  // Written so that NaN fails too.
  if (!current || !(size > 0.0F) || size == *current) return false;
  if (auto* circle = std::get_if<ann::Circle>(&annotation)) circle->radius = size;
  if (auto* triangle = std::get_if<ann::Triangle>(&annotation)) triangle->radius = size;
  if (auto* rectangle = std::get_if<ann::Rectangle>(&annotation)) {
    // One factor for both sides keeps the proportions: 30 by 10 set to 40 has factor 2 and becomes
    // 60 by 20. A mean of 0 cannot be scaled, so factor 1 leaves the sides alone.
    const float factor = *current > 0.0F ? size / *current : 1.0F;
    rectangle->half_size[0] *= factor;
    rectangle->half_size[1] *= factor;
  }
  return true;
}

void choose_ship(ShipAnnotation& ship, std::string_view species, std::string_view display_name,
                 std::uint64_t param_id) {
  ship.species = std::string(species);
  // A fresh config drops the hull, multipliers and range circles set for the previous ship.
  qh_collab_ui::ShipAnnotationConfig config;
  config.param_id = param_id;
  config.ship_name = std::string(display_name);
  ship.config = std::move(config);
}

std::vector<std::string> collect_hull_names(const dovuzeruro::game_params::Param& param) {
  std::vector<std::string> names;
  const auto* vehicle = std::get_if<dovuzeruro::game_params::Vehicle>(&param.data);
  if (vehicle == nullptr || !vehicle->config_data) return names;
  names.reserve(vehicle->config_data->hull_upgrades.size());
  for (const auto& [name, hull] : vehicle->config_data->hull_upgrades) names.push_back(name);
  return names;
}

bool hull_select_options(const std::vector<std::string>& hulls, std::string& current) {
  bool changed = false;
  for (std::size_t i = 0; i < hulls.size(); ++i) {
    const std::string& name = hulls[i];
    ImGui::PushID(static_cast<int>(i));
    const bool selected = name == current;
    // Taken before the Selectable moves the cursor. The name is painted over an empty label
    // because ImGui hides whatever follows "##" in a label.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 extent = ImGui::CalcTextSize(name.data(), name.data() + name.size());
    if (ImGui::Selectable("##hull", selected, 0, ImVec2(0.0F, extent.y)) && !selected) {
      current = name;
      changed = true;
    }
    ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), name.data(), name.data() + name.size());
    if (selected) ImGui::SetItemDefaultFocus();
    ImGui::PopID();
  }
  return changed;
}

}  // namespace quillhaven::replay::tactics
