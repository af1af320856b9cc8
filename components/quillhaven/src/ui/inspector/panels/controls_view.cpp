/*
 * Draws the replay's key commands as a scrolling list of sections, each a title over a two-column
 * table of command name and keys, or a single message when there is no command scheme. The view
 * keeps no state of its own and reads the scheme it is handed each frame.
 */
#include "quillhaven/ui/inspector/panels/controls_view.hpp"

#include "quillhaven/replay/timeline_view/palette.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>

#include <algorithm>

namespace quillhaven::ui::inspector::panels {

namespace {
void text(std::string_view value) { ImGui::TextUnformatted(value.data(), value.data() + value.size()); }
}  // namespace

// The second key is shown only if there is one: "W" and "Up" give "W  /  Up", and "W" alone stays
// "W".
std::string key_cell_text(const quillhaven_viewmodel::controls::KeyBinding& binding) {
  if (!binding.secondary) return binding.primary;
  return binding.primary + "  /  " + *binding.secondary;
}

// Must be called between BeginTable and EndTable of a two-column table, since it only adds rows to
// the current one.
void controls_group_rows(std::span<const quillhaven_viewmodel::controls::KeyBinding> commands) {
  for (const auto& binding : commands) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    text(binding.name);
    ImGui::TableNextColumn();
    ImGui::PushStyleColor(ImGuiCol_Text, replay::timeline_view::panel_colour(replay::timeline_view::PanelColour::Weak));
    text(key_cell_text(binding));
    ImGui::PopStyleColor();
  }
}

void replay_controls_view(const std::optional<KeyCommandScheme>& scheme) {
  if (!scheme) {
    ImGui::PushTextWrapPos(0.0F);
    text(quillhaven_i18n::text("ui.replay.controls.unavailable"));
    ImGui::PopTextWrapPos();
    return;
  }
  const float max_height = ImGui::GetMainViewport()->Size.y * 0.7F;
  const float available = ImGui::GetContentRegionAvail().y;
  // The list fills the space left but takes at most 70% of the viewport's height. In a viewport
  // 1000 high, 400 available gives 400 and 900 gives 700; with practically nothing available, as
  // in a window that sizes itself to its content, it takes the full 700.
  const float height = available > 1.0F ? std::min(available, max_height) : max_height;
  ImGui::BeginChild("replay_controls_scroll", ImVec2(0, height), false);
  int index = 0;
  for (const auto& section : *scheme) {
    ImGui::Dummy(ImVec2(0, 2.0F));
    text(section.title);  // the title row of its grid
    // The game's titles are text, never ids: two sections of one title keep their own grids.
    ImGui::PushID(index++);
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8.0F, 1.0F));
    // EndTable may be called only when BeginTable returned true, while the style and id pushed
    // before it are popped either way.
    if (ImGui::BeginTable("replay_controls_group", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
      controls_group_rows(section.bindings);
      ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    ImGui::PopID();
    ImGui::Separator();
  }
  ImGui::EndChild();
}

}  // namespace quillhaven::ui::inspector::panels
