/*
 * Lays out the body of the armor viewer window as one row: a side panel, a thin strip to drag and
 * a central area that shows a spinner, the armor or a waiting text. The order of the parts
 * matters, because each later one takes the space the earlier ones leave. The width of the side
 * panel is kept in the viewer, so a drag in one frame shapes the layout of the next.
 */
#include "quillhaven/replay/realtime_armor_viewer/window_panels.hpp"

#include "quillhaven/app/repeated_widgets/repeated_widgets.hpp"
#include "quillhaven/app/ui_text/labels.hpp"
#include "quillhaven/replay/realtime_armor_viewer/salvo_log.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>

#include <algorithm>
#include <string_view>

namespace quillhaven::replay::realtime_armor_viewer {

namespace {

constexpr float kEdgeWidth = 6.0F;

// Puts the cursor so that a block of `size` sits in the middle of the space left.
void centre_block(ImVec2 size) {
  // With 300 units of width left and a block of 100, the cursor moves 100 to the right. A block
  // larger than the space gives a negative gap, which becomes 0, so it starts at the cursor
  // instead of running out on the near side.
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ImVec2 at = ImGui::GetCursorPos();
  ImGui::SetCursorPos(
      ImVec2(at.x + std::max(0.0F, (avail.x - size.x) * 0.5F), at.y + std::max(0.0F, (avail.y - size.y) * 0.5F)));
}

}  // namespace

CentralState central_state(const RealtimeArmorViewer& viewer) {
  // Loading is tested first, so a viewer that already has a ship still shows the spinner while its
  // pane loads.
  if (viewer.pane.loading) return CentralState::Loading;
  if (viewer.ship_loaded) return CentralState::Armor;
  return CentralState::Waiting;
}

void show_armor_loading_state() {
  const auto text = quillhaven_i18n::text("ui.armor.realtime.loading");
  // The spinner counts as a square of one frame height. The size is worked out by hand because the
  // cursor must be set before anything is drawn.
  const float side = ImGui::GetFrameHeight();
  const ImVec2 label = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  centre_block(ImVec2(side + ImGui::GetStyle().ItemSpacing.x + label.x, side));
  app::repeated_widgets::spinner_with_label(text);
}

void show_armor_waiting_state() {
  const auto text = quillhaven_i18n::text("ui.armor.realtime.waiting");
  centre_block(ImGui::CalcTextSize(text.data(), text.data() + text.size()));
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

float side_panel_min_width() {
  const ImGuiStyle& style = ImGui::GetStyle();
  const std::string_view labels[] = {quillhaven_i18n::text("ui.armor.realtime.show_secondaries"),
                                     quillhaven_i18n::text("ui.armor.continue_ricochet"),
                                     quillhaven_i18n::text("ui.armor.realtime.auto_scroll")};
  // Measured each time, so the minimum follows the language and font in use.
  const float label = app::ui_text::widest_text(labels);
  // Box, gap and label inside the child's padding, beside a scroll bar when the list grows long.
  const float checkbox = ImGui::GetFrameHeight() + style.ItemInnerSpacing.x + label;
  return std::max(kSidePanelMinWidth, checkbox + 2 * style.WindowPadding.x + style.ScrollbarSize);
}

void side_panel(RealtimeArmorViewer& viewer, const ArmorView& armor_view) {
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float narrowest = side_panel_min_width();
  // std::clamp needs its low bound to be no greater than its high one. In a window 200 wide with a
  // minimum of 260, both bounds become 260 and the panel keeps its minimum.
  const float widest = std::max(narrowest, avail.x - kEdgeWidth);
  // Runs before the panel is drawn, so a stored width also shrinks when the window does.
  viewer.side_panel_width = std::clamp(viewer.side_panel_width, narrowest, widest);

  if (ImGui::BeginChild("rtav_side_panel", ImVec2(viewer.side_panel_width, avail.y), true)) {
    incoming_fire_panel(viewer);
  }
  // Dear ImGui wants EndChild after each BeginChild, whatever that returned.
  ImGui::EndChild();

  ImGui::SameLine(0.0F, 0.0F);
  // An invisible button may not have a zero size, hence the height of at least 1.
  ImGui::InvisibleButton("##rtav_side_edge", ImVec2(kEdgeWidth, std::max(1.0F, avail.y)));
  if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  if (ImGui::IsItemActive()) {
    // The item stays active while the mouse button is held, so a drag goes on when the pointer
    // leaves the strip.
    viewer.side_panel_width = std::clamp(viewer.side_panel_width + ImGui::GetIO().MouseDelta.x, narrowest, widest);
  }
  ImGui::SameLine(0.0F, 0.0F);

  if (ImGui::BeginChild("rtav_central", ImVec2(0.0F, avail.y), false,
                        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
    switch (central_state(viewer)) {
      case CentralState::Loading: show_armor_loading_state(); break;
      case CentralState::Armor:
        if (armor_view) armor_view(viewer);
        break;
      case CentralState::Waiting: show_armor_waiting_state(); break;
    }
  }
  ImGui::EndChild();
}

}  // namespace quillhaven::replay::realtime_armor_viewer
