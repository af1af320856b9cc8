#pragma once
// What the pointer does on a pane's ship: the camera ring or plate under it (with their tooltips and the
// hover highlight), a click that hides or shows the plate, the plate's context menu, and the roll slider.

#include "quillhaven/armor_common/armor_viewer_state/armor_pane.hpp"
#include "quillhaven/armor_viewer/armor_lists/armor_lists.hpp"
#include "quillhaven/viewport_3d/geometry.hpp"

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillhaven::armor_viewer {

// The viewport image's interaction this frame.
struct ViewportResponse {
  viewport_3d::ScreenRect rect;
  ImGuiID id = 0;
  bool hovered = false;
  bool clicked_primary = false;  // a keyboard or accessibility activation counts
  bool clicked_secondary = false;
  bool long_touched = false;
  std::optional<viewport_3d::ScreenPoint> pointer;  // in the image layer's coordinates
};

// A material key's display text.
using MaterialNameFn = armor_lists::MaterialLabelFn;
// The body of a hovered plate's tooltip.
using PlateTooltipFn = std::function<void(const dovuzeruro::model_export::PlateInfo& plate)>;

inline constexpr float kRingHoverPoints = 8.0F;

struct RingDistance {
  std::size_t ring = 0;
  float distance = 0;  // points
};
// The ring nearest the pointer on screen (the earlier one on a tie); none without rings.
[[nodiscard]] std::optional<RingDistance> nearest_camera_ring(const std::vector<state::armor_viewer::CameraRing>& rings,
                                                              const viewport_3d::Viewport3d& viewport,
                                                              const viewport_3d::ScreenRect& rect,
                                                              viewport_3d::ScreenPoint pointer);

// Hover, primary click (hide or show the plate, with an undo step), secondary click and the context
// menu; true when a visibility map changed, so the caller rebuilds the scene.
bool handle_viewport_input(const ViewportResponse& response, armor_common::armor_viewer_state::ArmorPane& pane,
                           const MaterialNameFn& material_name, bool allow_edit, const PlateTooltipFn& plate_tooltip);

// The body of a plate's context menu: hide or show it, show every hidden plate, disable its material
// group. Each choice pushes an undo step first, sets `changed` and closes the menu.
void plate_context_menu(const state::armor_viewer::PlateGroup& group,
                        armor_common::armor_viewer_state::GroupVisibility& group_visibility,
                        armor_common::armor_viewer_state::PlateVisibility& plate_visibility,
                        const std::function<void()>& push_undo, const state::armor_viewer::PlateKey& key,
                        float thickness_mm, std::string_view material_text, bool& changed);

// The roll slider in degrees (-25 to 25; a double click resets it); true when the roll moved.
bool camera_roll_control_ui(viewport_3d::Viewport3d& viewport);

// The plate tooltip until the penetration table is built: the plate's zone, material and thickness.
void plate_summary_tooltip(const dovuzeruro::model_export::PlateInfo& plate, const MaterialNameFn& material_name);

}  // namespace quillhaven::armor_viewer
