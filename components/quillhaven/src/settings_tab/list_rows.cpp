/*
 * Draws the choices for a cap's owning team, and breakdown rows whose last entry is the total. The
 * breakdown code only fills cells, so the caller must already have a two-column table open.
 */
#include "quillhaven/settings_tab/list_rows.hpp"

#include "quillhaven/i18n/translations.hpp"

#include <imgui.h>

namespace quillhaven::settings_tab {
namespace {

void cell(std::string_view value) { ImGui::TextUnformatted(value.data(), value.data() + value.size()); }

// Strong text: drawn twice, one pixel apart.
void strong_cell(std::string_view value) {
  cell(value);
  // ImGui returns the last item's rectangle, so this must directly follow cell(). The second copy
  // goes straight to the draw list and takes no layout space.
  const ImVec2 at = ImGui::GetItemRectMin();
  ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + 1.0F, at.y), ImGui::GetColorU32(ImGuiCol_Text), value.data(),
                                      value.data() + value.size());
}

}  // namespace

void show_cap_team_choices(std::int64_t& owner) {
  struct Choice {
    const char* label;
    std::int64_t value;
  };
  static constexpr Choice kChoices[] = {{"Neutral", -1}, {"Team 1 (Green)", 0}, {"Team 2 (Red)", 1}};
  for (const Choice& choice : kChoices) {
    // An owner other than -1, 0 or 1 highlights nothing and is kept until a click.
    if (ImGui::Selectable(choice.label, owner == choice.value)) owner = choice.value;
  }
}

void show_breakdown_rows(std::span<const BreakdownRow> rows) {
  if (rows.empty()) return;
  // Leaves the last row for the total: three rows draw 0 and 1 here, a single row draws none.
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    cell(i18n::text(rows[i].label_key));
    ImGui::TableNextColumn();
    cell(rows[i].value);
  }
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::Separator();
  ImGui::TableNextColumn();
  ImGui::Separator();
  const BreakdownRow& total = rows.back();
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  strong_cell(i18n::text(total.label_key));
  ImGui::TableNextColumn();
  strong_cell(total.value);
}

}  // namespace quillhaven::settings_tab
