/*
 * Wraps ImGui calls into the row pieces that the armor and splash lists share. They keep no state
 * of their own: the caller owns the tick values and must call TreePop when overlapped_tree_node
 * returns true.
 */
#include "list_widgets.hpp"

#include "quillhaven/app/ui_text/fitted_scroll_area.hpp"
#include "quillhaven/app/ui_text/labels.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace quillhaven::armor_viewer::armor_lists {

namespace {

constexpr float kScrollShareOfDisplay = 0.6F;

}  // namespace

bool text_button(std::string_view label, const char* id, bool small) {
  ImGui::PushID(id);
  const bool pressed = app::ui_text::text_button(label, small);
  ImGui::PopID();
  return pressed;
}

PlainCheckbox plain_checkbox(const char* id, std::string_view text, bool& ticked) {
  PlainCheckbox out;
  out.clicked = ImGui::Checkbox(id, &ticked);
  out.hovered = ImGui::IsItemHovered();
  ImGui::SameLine(0, ImGui::GetStyle().ItemInnerSpacing.x);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  if (ImGui::IsItemHovered()) out.hovered = true;
  // The box flips when the mouse button is released, the text when it is pressed. The first test
  // prevents a second flip in one call, which would undo the first.
  if (!out.clicked && ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
    ticked = !ticked;
    out.clicked = true;
  }
  return out;
}

bool overlapped_tree_node(const char* id) {
  return ImGui::TreeNodeEx(id, ImGuiTreeNodeFlags_AllowItemOverlap | ImGuiTreeNodeFlags_FramePadding);
}

// On a display 1000 pixels high the limit is 600; the area takes the available width when that
// exceeds `width`.
void list_scroll_area(const char* id, float width, const std::function<void()>& body) {
  const float least = ImGui::GetFrameHeightWithSpacing();
  const float most = ImGui::GetIO().DisplaySize.y * kScrollShareOfDisplay;
  // A first frame shows all it can.
  app::ui_text::fitted_scroll_area(id, std::max(width, ImGui::GetContentRegionAvail().x), least, most,
                                   std::max(least, most), body);
}

}  // namespace quillhaven::armor_viewer::armor_lists
