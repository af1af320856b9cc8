#pragma once
// A picture of one ImGui window as the user sees it, without what lies over it. ImGui draws its lists back to
// front, so the picture is the frame drawn only up to that window's lists.

#include <imgui.h>

#include <vector>

namespace quillhaven::app::shell {

// The draw lists of the rendered frame `data` that a picture of the ImGui window `window` holds: every list drawn
// before that window's (what lies under it), its own and those of its child windows, but none of the windows,
// popups, tooltips or foreground drawn over it. Empty when that window drew nothing this frame. Call after
// ImGui::Render.
[[nodiscard]] std::vector<ImDrawList*> lists_up_to_window(const ImDrawData& data, ImGuiID window);

}  // namespace quillhaven::app::shell
