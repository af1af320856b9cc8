/*
 * Turns one frame's pointer state over a 3D armour pane into tooltips, visibility edits, a context
 * menu and the hover highlight. handle_viewport_input measures the camera rings, then picks a mesh
 * triangle; the plate found there becomes the key that the click, the menu and the highlight
 * share. Edits go into the pane's visibility maps after an undo step is pushed, and the returned
 * flag reports that one was made. A plate without an entry in its map counts as visible. The roll
 * slider stands apart from this path and writes the camera roll directly.
 */
#include "quillhaven/armor_viewer/viewport_input.hpp"

#include "quillhaven/app/ui_text/labels.hpp"
#include "quillhaven/app/ui_text/value_slider.hpp"
#include "quillhaven/armor_viewer/highlight.hpp"
#include "quillhaven/armor_viewer/pane_scene.hpp"
#include "quillhaven/viewport_3d/camera.hpp"
#include "quillhaven/viewport_3d/picking.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillhaven::armor_viewer {

namespace {

using viewport_3d::ScreenPoint;

constexpr float kTwoPi = 6.2831855F;

// Projects p onto the line through a and b and clamps t to 0..1, so past an end the distance is to
// that end point. With a = (0,0), b = (10,0) and p = (13,4), t is 1.3, clamped to 1, and the
// result is hypot(3,4) = 5.
float distance_to_segment(ScreenPoint p, ScreenPoint a, ScreenPoint b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float length2 = dx * dx + dy * dy;
  // A segment of almost no length would wreck the division below, so its ends count as one point.
  if (length2 <= 1.1920929e-7F) return std::hypot(p.x - a.x, p.y - a.y);
  const float t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0F, 1.0F);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// A button whose label is drawn as plain text: names from game files never act as ids or markup.
bool text_button(std::string_view label, int id) {
  ImGui::PushID(id);
  const bool pressed = app::ui_text::text_button(label);
  ImGui::PopID();
  return pressed;
}

}  // namespace

// Samples each ring as a 96-point ellipse, projects the points to the screen and measures the
// pointer against the closed chain of segments. The result is empty only for an empty ring list: a
// ring with no projected segment still enters with the largest float, so callers must compare the
// distance with a limit. On a tie the earlier ring stays.
std::optional<RingDistance> nearest_camera_ring(const std::vector<state::armor_viewer::CameraRing>& rings,
                                                const viewport_3d::Viewport3d& viewport,
                                                const viewport_3d::ScreenRect& rect, ScreenPoint pointer) {
  std::optional<RingDistance> best;
  std::array<std::optional<ScreenPoint>, 96> points;
  for (std::size_t r = 0; r < rings.size(); ++r) {
    const state::armor_viewer::CameraRing& ring = rings[r];
    for (int i = 0; i < 96; ++i) {
      // Step 24 gives a quarter turn, for example, which puts the point at center z plus semi_z.
      const float a = static_cast<float>(i) / 96.0F * kTwoPi;
      const viewport_3d::Vec3 model{ring.center[0] + ring.semi_x * std::cos(a), ring.center[1] + ring.vertical_offset,
                                    ring.center[2] + ring.semi_z * std::sin(a)};
      points[static_cast<std::size_t>(i)] =
          viewport_3d::project_to_screen(viewport.camera, viewport_3d::rotate_to_world(viewport, model), rect);
    }
    float distance = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < 96; ++i) {
      const auto& a = points[i];
      // The modulo joins sample 95 back to sample 0 and so closes the ring.
      const auto& b = points[(i + 1) % 96];
      // A sample that did not project leaves a gap here instead of a line to an invented point.
      if (!a || !b) continue;
      const float d = distance_to_segment(pointer, *a, *b);
      if (d < distance) distance = d;  // NaN never replaces a smaller one
    }
    if (!best || distance < best->distance) best = RingDistance{r, distance};
  }
  return best;
}

// Without a name function the plate's own material name is shown. TextUnformatted prints the text
// as it is, so a percent sign in a name is not taken for a format.
void plate_summary_tooltip(const dovuzeruro::model_export::PlateInfo& plate, const MaterialNameFn& material_name) {
  const std::string zone(plate.zone);
  const std::string material = material_name ? material_name(plate.material_name) : std::string(plate.material_name);
  ImGui::TextUnformatted(zone.c_str(), zone.c_str() + zone.size());
  ImGui::TextUnformatted(material.c_str(), material.c_str() + material.size());
  const std::string thickness = fmt::format("{:.1f} mm", plate.thickness);
  ImGui::TextUnformatted(thickness.c_str(), thickness.c_str() + thickness.size());
}

// Draws the entries of a popup that the caller has already begun. Each action pushes the undo step
// before it touches a map, so the step can capture the state before the edit. The changed flag is
// only ever set to true here, which keeps an earlier edit of the same frame on record.
void plate_context_menu(const state::armor_viewer::PlateGroup& group,
                        armor_common::armor_viewer_state::GroupVisibility& group_visibility,
                        armor_common::armor_viewer_state::PlateVisibility& plate_visibility,
                        const std::function<void()>& push_undo, const state::armor_viewer::PlateKey& key,
                        float thickness_mm, std::string_view material_text, bool& changed) {
  const auto undo = [&] {
    if (push_undo) push_undo();
  };
  const auto entry = plate_visibility.find(key);
  const bool hidden = entry != plate_visibility.end() && !entry->second;
  const std::string toggle = fmt::format("{} {} {}", hidden ? "Show" : "Hide",
                                         armor_lists::whole_millimetres_text(thickness_mm), material_text);
  if (text_button(toggle, 0)) {
    undo();
    // Writing the old hidden state flips the plate: a hidden one gets true, a visible one false.
    plate_visibility[key] = hidden;
    changed = true;
    ImGui::CloseCurrentPopup();
  }
  // Plates shown again stay in the map with true, so the false entries are counted rather than the
  // map's size.
  const auto hidden_count = static_cast<std::size_t>(
      std::count_if(plate_visibility.begin(), plate_visibility.end(), [](const auto& e) { return !e.second; }));
  if (hidden_count > 0 && text_button(fmt::format("Show all hidden plates ({})", hidden_count), 1)) {
    undo();
    plate_visibility.clear();
    changed = true;
    ImGui::CloseCurrentPopup();
  }
  ImGui::Separator();
  if (text_button(fmt::format("Disable {}", material_text), 2)) {
    undo();
    // Switches off the whole group; the entries of single plates stay as they are.
    group_visibility[group] = false;
    changed = true;
    ImGui::CloseCurrentPopup();
  }
}

bool handle_viewport_input(const ViewportResponse& response, armor_common::armor_viewer_state::ArmorPane& pane,
                           const MaterialNameFn& material_name, bool allow_edit, const PlateTooltipFn& plate_tooltip) {
  // Seeded with the viewport's id, so viewports with different ids get separate popups. The query,
  // the opening and the drawing below must all use this same value.
  const ImGuiID popup_id = ImHashStr("popup", 0, response.id);
  const bool menu_open = ImGui::IsPopupOpen(popup_id, ImGuiPopupFlags_None);
  bool changed = false;

  std::optional<state::armor_viewer::PlateKey> hovered_key;
  if (response.hovered && response.pointer) {
    const ScreenPoint pointer = *response.pointer;
    bool ring_hovered = false;
    if (pane.show_camera_rings && !pane.camera_rings.empty()) {
      const auto nearest = nearest_camera_ring(pane.camera_rings, pane.viewport, response.rect, pointer);
      if (nearest && nearest->distance <= kRingHoverPoints) {
        ring_hovered = true;
        if (!menu_open) {
          const std::string& label = pane.camera_rings[nearest->ring].label;
          ImGui::BeginTooltip();
          ImGui::TextUnformatted(label.c_str(), label.c_str() + label.size());
          ImGui::EndTooltip();
        }
      }
    }
    const PlateInfo* plate = nullptr;
    if (const auto hit = viewport_3d::pick_viewport_hit(pane.viewport, pointer, response.rect)) {
      // The hit's mesh selects the table and its triangle index the row. A mesh without a table,
      // or an index past the end, yields no plate.
      const auto table = std::find_if(pane.plate_tables.begin(), pane.plate_tables.end(),
                                      [&](const auto& t) { return t.first == hit->mesh; });
      if (table != pane.plate_tables.end() && hit->triangle < table->second.size()) {
        plate = &table->second[hit->triangle];
      }
    }
    if (plate != nullptr) {
      hovered_key = plate_key(*plate);
      pane.hovered_plate = *plate;
      // A ring's label takes precedence over the plate's tooltip, but the plate behind it still
      // receives clicks and the highlight.
      if (!ring_hovered && !menu_open) {
        ImGui::BeginTooltip();
        if (plate_tooltip) {
          plate_tooltip(*plate);
        } else {
          plate_summary_tooltip(*plate, material_name);
        }
        ImGui::EndTooltip();
      }
    } else {
      pane.hovered_plate.reset();
    }
  }

  if (allow_edit && hovered_key && response.clicked_primary) {
    pane.push_undo();
    const auto entry = pane.plate_visibility.find(*hovered_key);
    // No entry means visible, so the first click stores false and later clicks flip the stored
    // value.
    pane.plate_visibility[*hovered_key] = entry != pane.plate_visibility.end() ? !entry->second : false;
    changed = true;
  }

  // A secondary click or long touch off the plates stores an empty key, so no menu is drawn for
  // it.
  if (response.clicked_secondary || response.long_touched) {
    pane.context_plate = hovered_key;
    if (hovered_key) ImGui::OpenPopupEx(popup_id, ImGuiPopupFlags_None);
  } else if (!menu_open) {
    // The remembered plate lasts as long as the popup, even when the pointer moves off the plate
    // on its way to the menu.
    pane.context_plate.reset();
  }

  if (pane.context_plate) {
    if (ImGui::BeginPopupEx(popup_id, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                          ImGuiWindowFlags_NoSavedSettings)) {
      const state::armor_viewer::PlateKey key = *pane.context_plate;
      const std::string text = material_name ? material_name(key.material) : key.material;
      // The key holds thickness in tenths, so 255 is passed on as 25.5.
      plate_context_menu(
          {key.zone, key.material}, pane.group_visibility, pane.plate_visibility, [&] { pane.push_undo(); }, key,
          static_cast<float>(key.thickness_tenths) / 10.0F, text, changed);
      ImGui::EndPopup();
    }
  }

  // The hover highlight follows the hovered plate; built only from a loaded ship.
  const std::span<const InteractiveArmorMesh> armor =
      pane.loaded ? std::span<const InteractiveArmorMesh>(pane.loaded->armor_meshes)
                  : std::span<const InteractiveArmorMesh>();
  // Comes after the edits, so the filter reflects what this frame's click or menu changed. It also
  // runs without a hovered key, which tells the highlight that nothing is hovered.
  sync_hover_highlight(pane.hover_highlight, pane.viewport, armor, pane.loaded.has_value(), hovered_key,
                       plate_filter(pane));
  return changed;
}

// The slider works in degrees while the camera keeps radians: 25 degrees is about 0.436. A double
// click on the slider resets the roll to zero. Returns true and asks for a redraw only when the
// roll moved by more than 1e-6.
bool camera_roll_control_ui(viewport_3d::Viewport3d& viewport) {
  const float before = viewport.roll;
  float degrees = viewport.roll * 57.29578F;
  const std::string label(quillhaven_i18n::text("ui.armor.roll"));
  ImGui::PushID("camera_roll");
  app::ui_text::value_slider((label + "###roll").c_str(), degrees, -25.0F, 25.0F, "%.1f\xC2\xB0");
  // IsItemHovered refers to the last item drawn, so this must directly follow the slider.
  const bool reset = ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  ImGui::PopID();
  viewport.roll = reset ? 0.0F : degrees * 0.017453292F;
  if (std::abs(viewport.roll - before) > 1e-6F) {
    viewport.needs_redraw = true;
    return true;
  }
  // The trip through degrees can disturb the last bits; restoring the old value keeps an idle
  // slider from drifting.
  viewport.roll = before;
  return false;
}

}  // namespace quillhaven::armor_viewer
