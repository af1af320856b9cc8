#include "quillhaven/app/list_rows/list_rows.hpp"

#include "quillhaven/app/ui_text/labels.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>

namespace quillhaven::app::list_rows {
void show_cap_team_choices(std::int64_t& owner) {
  struct Choice {
    const char* label;
    std::int64_t value;
  };
  static constexpr Choice kChoices[] = {{"Neutral", -1}, {"Team 1 (Green)", 0}, {"Team 2 (Red)", 1}};
  for (const Choice& choice : kChoices) {
    if (ImGui::Selectable(choice.label, owner == choice.value)) owner = choice.value;
  }
}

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
