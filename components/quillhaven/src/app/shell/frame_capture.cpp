/*
 * Picks from a frame's draw lists those that show one window and everything drawn beneath it.
 * Later lists are kept only when they belong to that window's own child windows.
 */
#include "quillhaven/app/shell/frame_capture.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <iterator>
#include <span>
#include <unordered_map>

namespace quillhaven::app::shell {

std::vector<ImDrawList*> lists_up_to_window(const ImDrawData& data, ImGuiID window) {
  std::vector<ImDrawList*> kept;
  // An id that matches no window gives an empty result.
  ImGuiWindow* top = ImGui::FindWindowByID(window);
  if (top == nullptr || data.CmdLists == nullptr || data.CmdListsCount <= 0) return kept;
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  std::unordered_map<const ImDrawList*, const ImGuiWindow*> owners;
  for (const ImGuiWindow* w : g.Windows) owners.emplace(w->DrawList, w);
  // A child window draws in its own list, right after its parent's; popups and tooltips are windows of
  // their own that lie over it.
  const auto part_of_top = [&](const ImDrawList* list) {
    const auto found = owners.find(list);
    // Lists that no window owns, such as ImGui's foreground list, are left out.
    if (found == owners.end()) return false;
    for (const ImGuiWindow* w = found->second; w != nullptr; w = w->ParentWindow) {
      // Tested before the flags, so the chosen window may itself be a popup or a child.
      if (w == top) return true;
      if ((w->Flags & ImGuiWindowFlags_ChildWindow) == 0 || (w->Flags & ImGuiWindowFlags_Popup) != 0) return false;
    }
    return false;
  };
  const std::span<ImDrawList* const> lists(data.CmdLists, static_cast<std::size_t>(data.CmdListsCount));
  const auto own = std::ranges::find(lists, top->DrawList);
  // A window that was not drawn this frame has no list here.
  if (own == lists.end()) return kept;
  kept.assign(lists.begin(), own + 1);
  std::copy_if(own + 1, lists.end(), std::back_inserter(kept), part_of_top);
  return kept;
}

}  // namespace quillhaven::app::shell
