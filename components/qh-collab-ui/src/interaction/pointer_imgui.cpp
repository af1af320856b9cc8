/*
 * Translates Dear ImGui's state for one item into a PointerResponse. The rectangle version submits
 * an invisible button and then reads it back as the last item, so the reader has to run right
 * after its item and before another is submitted. Drag start and stop are edges between frames,
 * found by comparing with a flag in the window's state storage.
 */
#include "qh_collab_ui/interaction/pointer.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace qh_collab_ui {

PointerResponse pointer_response_from_imgui(ScreenRect rect, const char* id) {
  ImGui::SetCursorScreenPos(ImVec2(rect.min.x, rect.min.y));
  // InvisibleButton asserts on a zero extent, hence at least one pixel each way.
  const ImVec2 size(std::max(rect.width(), 1.0F), std::max(rect.height(), 1.0F));
  ImGui::InvisibleButton(
      id, size,
      ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight | ImGuiButtonFlags_MouseButtonMiddle);
  return pointer_response_of_last_item();
}

PointerResponse pointer_response_of_last_item() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImGuiIO& io = g.IO;
  PointerResponse r;
  const bool hovered = ImGui::IsItemHovered();
  if (hovered) r.hover = Point{io.MousePos.x, io.MousePos.y};

  // Whether this item's drag ran in the last frame, kept under its id.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID drag_key = ImHashStr("##pointer_drag", 0, ImGui::GetItemID());
  const bool was_dragging = storage->GetBool(drag_key);
  const bool active = ImGui::IsItemActive();
  const int button = g.ActiveIdMouseButton;
  const bool dragging = active && button >= 0 && button < 3 && ImGui::IsMouseDragging(button);
  // Stored after the old value was read; a second read of the item in the same frame would miss
  // the start edge.
  storage->SetBool(drag_key, dragging);
  r.drag_started = dragging && !was_dragging;
  r.dragged = dragging;
  r.drag_stopped = was_dragging && !dragging;
  if (dragging) r.drag_delta = {io.MouseDelta.x, io.MouseDelta.y};

  // A click is a press on the item released without a drag.
  r.clicked = hovered && ImGui::IsItemDeactivated() && io.MouseReleased[ImGuiMouseButton_Left] && !was_dragging;
  r.double_clicked = hovered && io.MouseDoubleClicked[ImGuiMouseButton_Left];
  // Buttons are reported even when the pointer is off the item, unlike hover and scroll.
  for (std::size_t b = 0; b < 3; ++b) {
    r.down[b] = io.MouseDown[b];
    r.released[b] = io.MouseReleased[b];
  }
  r.scroll = hovered ? io.MouseWheel * kScrollPointsPerStep : 0.0F;
  r.shift = io.KeyShift;
  r.ctrl = io.KeyCtrl;
  return r;
}

}  // namespace qh_collab_ui
