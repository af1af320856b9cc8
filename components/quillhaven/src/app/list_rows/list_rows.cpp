/*
 * Draws small pieces of lists shared by the interface: the choice of a cap's team and the rows of
 * a breakdown table.
 */
#include "quillhaven/app/list_rows/list_rows.hpp"

#include "quillhaven/app/ui_text/labels.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>

namespace quillhaven::app::list_rows {
// Any value other than 0 and 1 reads as no team, not just the -1 offered by the choices below.
std::string_view cap_team_name(std::int64_t team) {
  if (team == 0) return quillhaven_i18n::text("ui.tactics.team_one");
  if (team == 1) return quillhaven_i18n::text("ui.tactics.team_two");
  return quillhaven_i18n::text("ui.tactics.team_none");
}

void show_cap_team_choices(std::int64_t& owner) {
  for (const std::int64_t team : {-1, 0, 1}) {
    if (ImGui::Selectable(cap_team_name(team).data(), owner == team)) owner = team;
  }
}

// Expects an open table with two columns. The last row is the total, set in strong text below a
// separator; a single row is therefore drawn as a total alone.
void show_breakdown_rows(std::span<const BreakdownRow> rows) {
  if (rows.empty()) return;
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ui_text::label(quillhaven_i18n::text(rows[i].key));
    ImGui::TableNextColumn();
    ui_text::label(rows[i].text);
  }
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::Separator();
  ImGui::TableNextColumn();
  ImGui::Separator();
  const BreakdownRow& total = rows.back();
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ui_text::strong_label(quillhaven_i18n::text(total.key));
  ImGui::TableNextColumn();
  ui_text::strong_label(total.text);
}

}  // namespace quillhaven::app::list_rows
