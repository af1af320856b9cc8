#pragma once
// Where the last frame drew the grabs of its sliders, found by their colour (one a headless test sets, which no
// other part draws, or the style's own in a program's window), and where a text lay: a test sees whether a grab
// covers a slider's value.

#include "drawn_text.hpp"

#include <imgui.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace qh_test {

inline constexpr ImU32 kMarkedGrab = IM_COL32(3, 254, 5, 255);

// From now on the grabs of every slider, held or not, take the marking colour.
inline void mark_slider_grabs() {
  ImGuiStyle& style = ImGui::GetStyle();
  style.Colors[ImGuiCol_SliderGrab] = ImGui::ColorConvertU32ToFloat4(kMarkedGrab);
  style.Colors[ImGuiCol_SliderGrabActive] = style.Colors[ImGuiCol_SliderGrab];
}

// The grab colours of the current style, held and not, for a window whose style a test does not set.
inline std::vector<ImU32> style_grab_colours() {
  return {ImGui::GetColorU32(ImGuiCol_SliderGrab), ImGui::GetColorU32(ImGuiCol_SliderGrabActive)};
}

// One box per run of consecutive vertices in one of `colours`: one per grab.
inline std::vector<Box> marked_grabs(const std::vector<ImU32>& colours = {kMarkedGrab}) {
  std::vector<Box> grabs;
  const ImDrawData* data = ImGui::GetDrawData();
  if (data == nullptr || !data->Valid) return grabs;
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList& list = *data->CmdLists[l];
    bool in_run = false;
    for (const ImDrawVert& vertex : list.VtxBuffer) {
      if (std::find(colours.begin(), colours.end(), vertex.col) == colours.end()) {
        in_run = false;
        continue;
      }
      if (!in_run) grabs.push_back({vertex.pos, vertex.pos});
      in_run = true;
      Box& box = grabs.back();
      box.min = ImVec2(std::min(box.min.x, vertex.pos.x), std::min(box.min.y, vertex.pos.y));
      box.max = ImVec2(std::max(box.max.x, vertex.pos.x), std::max(box.max.y, vertex.pos.y));
    }
  }
  return grabs;
}

// Whether some marked grab of the last frame covers part of where `text` was drawn; nullopt when the text was
// not drawn.
inline std::optional<bool> grab_covers(std::string_view text, const std::vector<ImU32>& colours = {kMarkedGrab}) {
  const auto box = drawn_text_bounds(text);
  if (!box) return std::nullopt;
  for (const Box& grab : marked_grabs(colours)) {
    if (grab.overlaps(*box)) return true;
  }
  return false;
}

}  // namespace qh_test
