/*
 * Builds the header of each player table column and turns a click on it into a new sort order. The
 * order is shared and guarded by its mutex: drawing reads it under the lock, and a click updates
 * it under a second lock. The rows of the report are then sorted with a local copy, after the lock
 * is released.
 */
#include "quillhaven/ui/inspector/results_rows/columns.hpp"

#include "quillhaven/app/ui_text/table_header.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>

#include <mutex>

namespace quillhaven::ui::inspector::results_rows {

// Columns without a sort key give nullopt, and their headers are drawn as plain text. The final
// return covers values outside the enum, which can arise because draw_column_header casts the kind
// from a stored number.
std::optional<ReplaySortColumn> sort_column_of(PlayerTableColumn kind) {
  using K = PlayerTableColumn;
  using S = ReplaySortColumn;
  switch (kind) {
    case K::Actions:
    case K::Skills:
    case K::TimeLived: return std::nullopt;
    case K::PlayerName: return S::Name;
    case K::ShipName: return S::ShipName;
    case K::PersonalRating: return S::PersonalRating;
    case K::BaseXp: return S::BaseXp;
    case K::RawXp: return S::RawXp;
    case K::Kills: return S::Kills;
    case K::ObservedDamage: return S::ObservedDamage;
    case K::ActualDamage: return S::ActualDamage;
    case K::ReceivedDamage: return S::ReceivedDamage;
    case K::SpottingDamage: return S::SpottingDamage;
    case K::PotentialDamage: return S::PotentialDamage;
    case K::Hits: return S::Hits;
    case K::Heals: return S::Heals;
    case K::DistanceTraveled: return S::DistanceTraveled;
  }
  return std::nullopt;
}

// Repeated clicks on one column go from descending to ascending and then back to the default
// order. A click on another column starts at descending again.
SortOrder next_sort_order(const SortOrder& current, ReplaySortColumn clicked) {
  using Dir = quillhaven_config::settings::SortOrder;
  if (current.column != clicked) return SortOrder{Dir::Desc, clicked};
  if (current.order == Dir::Desc) return SortOrder{Dir::Asc, clicked};
  return kDefaultSortOrder;
}

HeaderTranslate current_language_texts() {
  return [](std::string_view key) { return std::string(quillhaven_i18n::text(key)); };
}

ColumnHeader column_header(PlayerTableColumn kind, const SortOrder& order, const HeaderTranslate& translate) {
  ColumnHeader out;
  out.label = translate(task::replay_parser::results_column_key(static_cast<std::uint8_t>(kind)));
  out.sorts_by = sort_column_of(kind);
  if (out.sorts_by && order.column == *out.sorts_by) {
    out.label.append(" ").append(is_descending(order) ? kSortDescendingGlyph : kSortAscendingGlyph);
  }
  if (kind == PlayerTableColumn::Heals) out.hover = translate("ui.replay.column.heals_tooltip");
  return out;
}

bool draw_column_header(BattleDisplayReport& report, std::size_t index, SharedSortOrder& shared_order,
                        const HeaderTranslate& translate) {
  if (index >= report.column_order.size()) return false;
  const auto kind = static_cast<PlayerTableColumn>(report.column_order[index]);
  // The index keeps headers with equal text apart as ImGui items. The range check comes earlier,
  // so each PushID meets its PopID.
  ImGui::PushID(static_cast<int>(index));
  bool clicked = false;
  std::optional<ReplaySortColumn> sorts_by;
  {
    // The lock is held while translate runs, so translate must not take this mutex itself. The
    // scope ends before the click is handled, which locks the mutex again.
    std::unique_lock lock(shared_order.mutex);
    const ColumnHeader header = column_header(kind, shared_order.value, translate);
    sorts_by = header.sorts_by;
    const std::string shown = app::ui_text::fitted_header_text(header.label, ImGui::GetContentRegionAvail().x);
    if (!sorts_by) {
      ImGui::TextUnformatted(shown.c_str());
    } else {
      clicked = ImGui::Selectable((shown + "##header").c_str(), false, ImGuiSelectableFlags_None,
                                  ImVec2(ImGui::CalcTextSize(shown.c_str()).x, 0));
    }
    app::ui_text::header_tooltip(header.label, shown, header.hover.value_or(std::string()));
  }
  ImGui::PopID();
  if (!clicked || !sorts_by) return false;
  SortOrder next;
  {
    std::lock_guard lock(shared_order.mutex);
    // Starts from the shared value as it is now, not as it was drawn, so a change made between the
    // two locks is not lost.
    next = next_sort_order(shared_order.value, *sorts_by);
    shared_order.value = next;
  }
  sort_player_rows(report, next);
  return true;
}

}  // namespace quillhaven::ui::inspector::results_rows
