/*
 * Draws one battle report's players as a scrolling ImGui table whose rows open and close with an
 * animation. In a frame, show_player_table brings the report up to date, advances the animations,
 * works out the row heights and draws just the rows in view. The cells feed back into
 * report.table: clicks change the selection and the open rows, and measured heights and detail
 * widths are kept there for the next layout. That state is keyed by row index, or by column kind
 * for the widths.
 */
#include "quillhaven/ui/inspector/results_table/player_table.hpp"

#include "quillhaven/app/ui_text/table_header.hpp"
#include "quillhaven/ui/inspector/results_rows/sorting.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <span>

namespace quillhaven::ui::inspector::results_table {

namespace {

// Paints the background, draws the contents, then turns mouse input and the measured height into
// table state. row_top and row_height come from the layout in show_player_table.
void draw_cell(BattleDisplayReport& report, TableInputs& inputs, std::size_t row, std::size_t column, float expansion,
               float row_top, float row_height) {
  ResultsTableState& state = report.table;
  ImGuiTable* table = ImGui::GetCurrentTable();
  const ImRect cell = ImGui::TableGetCellBgRect(table, static_cast<int>(column));
  const ImVec2 cell_min(cell.Min.x, row_top);
  const ImVec2 cell_max(cell.Max.x, row_top + row_height);

  // The stripe follows the index in player_rows, so a row keeps its shade while scrolling changes
  // which rows are submitted.
  if (state.selection && state.selection->row == row && state.selection->highlighted) {
    ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, ImGui::GetColorU32(ImGuiCol_Header));
  } else if (row % 2 == 1) {
    ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, ImGui::GetColorU32(ImGuiCol_TableRowBgAlt));
  }
  if (row >= report.player_rows.size() || column >= report.column_order.size()) return;

  CellContext context{
      column, expansion, false, static_cast<PlayerTableColumn>(report.column_order[column]), report.player_rows[row],
      report};
  ImGui::PushID(static_cast<int>(row));
  // The row's contents stay inside its animated height, so a closing row hides its sections as it shrinks.
  ImGui::PushClipRect(cell_min, cell_max, true);
  ImGui::BeginGroup();
  if (inputs.cell_ui) {
    inputs.cell_ui(context);
  } else {
    player_cell_main_line(context, inputs.cells, inputs.translate);
  }
  ImGui::EndGroup();
  const float measured = ImGui::GetItemRectSize().y;
  ImGui::PopClipRect();
  ImGui::PopID();
  // Keeps the widest detail section per column kind among the open rows drawn in this frame;
  // widen_to_open_sections uses it in the next.
  if (expansion > 0 && context.detail_width > 0) {
    float& widest = state.detail_widths[static_cast<std::uint8_t>(context.kind)];
    widest = std::max(widest, context.detail_width);
  }

  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // The content's extent is cut back to the planned height, less the cell padding. Otherwise the
  // hidden contents of a half-open row would stretch the table row, and the offsets computed in
  // show_player_table would no longer match.
  const float content_bottom = cell_max.y - kCellMargin;
  if (window->DC.CursorMaxPos.y > content_bottom) window->DC.CursorMaxPos.y = content_bottom;

  const ImGuiIO& io = ImGui::GetIO();
  const bool inside = ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(cell_min, cell_max, false);
  const bool released = inside && ImGui::IsMouseReleased(ImGuiMouseButton_Left);
  // MouseClickedLastCount still holds the press count at release. The first release of a double
  // click therefore counts as a single click and changes the selection, and the second one toggles
  // the row.
  const bool double_click = released && io.MouseClickedLastCount[ImGuiMouseButton_Left] >= 2;
  bool toggle = context.toggle;
  const bool selection_moved = apply_cell_click(state, row, double_click, released && !double_click, toggle);
  finish_cell(state, row, toggle, measured);
  if ((selection_moved || toggle) && inputs.request_repaint) inputs.request_repaint();
}

void header_cell(BattleDisplayReport& report, TableInputs& inputs, std::size_t column) {
  if (inputs.sort_order) {
    results_rows::draw_column_header(report, column, *inputs.sort_order,
                                     [&inputs](std::string_view key) { return inputs.translate(key); });
    return;
  }
  const auto kind = report.column_order[column];
  app::ui_text::table_header(inputs.translate(task::replay_parser::results_column_key(kind)), false);
}

// A column narrower than the detail section of an open row grows to it, up to its largest width; the widths
// measured in the last frame are used and measured again in this one, so a column stops being held wide once
// no open row of it is in view. ImGui takes a width only before the table's first row.
void widen_to_open_sections(BattleDisplayReport& report, std::span<const ColumnSpec> specs) {
  ImGuiTable* table = ImGui::GetCurrentTable();
  auto& widths = report.table.detail_widths;
  for (std::size_t c = 0; c < specs.size() && c < report.column_order.size() && !widths.empty(); ++c) {
    const auto it = widths.find(report.column_order[c]);
    if (it == widths.end() || !specs[c].resizable) continue;
    const float wanted = std::min(std::ceil(it->second), specs[c].max_width);
    // The half pixel of tolerance avoids resizing over rounding: with 300 wanted, a column given
    // 299.6 is left alone and one given 280 is set to 300.
    if (table->Columns[static_cast<int>(c)].WidthGiven + 0.5F < wanted)
      ImGui::TableSetColumnWidth(static_cast<int>(c), wanted);
  }
  widths.clear();
}

}  // namespace

// Smoothstep: slow at both ends, with input outside 0 to 1 clamped. A progress of 0.25 gives
// 0.0625 * 2.5 = 0.156, and 0.5 gives 0.5.
float eased(float progress) {
  const float t = std::clamp(progress, 0.0F, 1.0F);
  return t * t * (3.0F - 2.0F * t);
}

// Returns whether a row is still moving. Progress is clamped to land on exactly 1 or 0, so the
// comparison ends and the repaint requests stop. A row without an entry in expanded_rows counts as
// closed.
bool advance_row_animations(ResultsTableState& state, float seconds) {
  const float step = std::max(seconds, 0.0F) / kRowAnimationSeconds;
  bool moving = false;
  for (auto& [row, progress] : state.row_animation) {
    const auto it = state.expanded_rows.find(row);
    const bool open = it != state.expanded_rows.end() && it->second;
    progress = open ? std::min(1.0F, progress + step) : std::max(0.0F, progress - step);
    moving = moving || progress != (open ? 1.0F : 0.0F);
  }
  return moving;
}

float row_expansion(const ResultsTableState& state, std::uint64_t row) {
  const auto it = state.row_animation.find(row);
  return it == state.row_animation.end() ? 0.0F : eased(it->second);
}

// Rows above count with their current, possibly half-closed, expansion. With row 1 fully open and
// 200 measured, row 3 starts at 3 * kClosedRowHeight + 200. The early break needs expanded_rows to
// iterate in ascending row order.
float player_row_top_offset(const ResultsTableState& state, std::uint64_t row) {
  float offset = kClosedRowHeight * static_cast<float>(row);
  for (const auto& [key, open] : state.expanded_rows) {
    if (key >= row) break;
    const auto height = state.row_heights.find(key);
    if (height != state.row_heights.end()) offset += row_expansion(state, key) * height->second;
  }
  return offset;
}

// Each lock lives in its own block, so the settings lock is not held here while the sort mutex is
// taken. The column order is synchronised last, so show_player_table must read column_order after
// this call.
void refresh_table_model(BattleDisplayReport& report, const TableInputs& inputs) {
  if (inputs.settings) {
    auto lock = inputs.settings->read();
    report.debug_mode = inputs.settings->value().settings.debug_mode;
  }
  if (inputs.expected_values) {
    if (const auto expected = inputs.expected_values()) report.fill_personal_ratings(*expected);
  }
  if (!report.initial_sort_done && inputs.sort_order) {
    std::lock_guard lock(inputs.sort_order->mutex);
    results_rows::sort_player_rows(report, inputs.sort_order->value);
  }
  if (inputs.settings) {
    auto lock = inputs.settings->read();
    report.sync_column_order(inputs.settings->value().settings.replay_settings);
  }
}

// The first column follows its translated title and cannot be resized. The second can, and 1400
// limits how far an open section widens it.
std::vector<ColumnSpec> table_column_specs(std::size_t columns, float actions_title_width) {
  std::vector<ColumnSpec> specs(columns);
  if (columns > 0) specs[0] = {actions_title_width + 4, 4, std::numeric_limits<float>::infinity(), false};
  if (columns > 1) specs[1] = {260, 10, 1400, true};
  return specs;
}

// A single click selects a row or, if it was selected already, clears the selection: with row 4
// selected, clicking 4 leaves none and clicking 7 selects 7. A double click sets toggle and leaves
// the selection alone.
bool apply_cell_click(ResultsTableState& state, std::uint64_t row, bool double_click, bool click, bool& toggle) {
  if (double_click) {
    toggle = true;
    return false;
  }
  if (!click) return false;
  const auto old = state.selection;
  state.selection.reset();
  if (!old || old->row != row) state.selection = ResultsTableState::Selection{row, true};
  return true;
}

// Runs once per drawn cell, so the stored height ends up as that of the row's tallest cell: 120,
// 180 and 90 give 180. It can only grow until a toggle erases it and measuring starts afresh.
void finish_cell(ResultsTableState& state, std::uint64_t row, bool toggle, float measured_height) {
  if (toggle) {
    auto [it, inserted] = state.expanded_rows.try_emplace(row, false);
    it->second = !it->second;
    state.row_heights.erase(row);
    // An existing entry keeps its progress, so a row toggled in mid-animation turns round from
    // where it is.
    state.row_animation.try_emplace(row, 0.0F);
  }
  auto [height, inserted] = state.row_heights.try_emplace(row, measured_height);
  if (!inserted) height->second = std::max(height->second, measured_height);
}

void show_player_table(BattleDisplayReport& report, TableInputs& inputs) {
  refresh_table_model(report, inputs);
  ResultsTableState& state = report.table;
  if (advance_row_animations(state, ImGui::GetIO().DeltaTime) && inputs.request_repaint) inputs.request_repaint();
  const std::size_t columns = report.column_order.size();
  if (columns == 0) return;

  const float actions_width = ImGui::CalcTextSize(inputs.translate("ui.replay.column.actions").c_str()).x;
  const std::vector<ColumnSpec> specs = table_column_specs(columns, actions_width);
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(kCellMargin, kCellMargin));
  const ImGuiTableFlags flags = ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY | ImGuiTableFlags_Resizable |
                                ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_SizingFixedFit;
  const std::string table_id = "replay_player_list##" + std::to_string(report.report_id);
  // A false result means the table is not visible; EndTable must not be called then, but the style
  // variable still has to be popped.
  if (!ImGui::BeginTable(table_id.c_str(), static_cast<int>(columns), flags)) {
    ImGui::PopStyleVar();
    return;
  }
  ImGui::TableSetupScrollFreeze(std::min(kStickyColumns, static_cast<int>(columns)), 1);
  for (std::size_t c = 0; c < columns; ++c) {
    ImGuiTableColumnFlags column_flags = ImGuiTableColumnFlags_WidthFixed;
    if (!specs[c].resizable) column_flags |= ImGuiTableColumnFlags_NoResize;
    ImGui::TableSetupColumn(nullptr, column_flags, specs[c].width);
  }
  widen_to_open_sections(report, specs);

  ImGui::TableNextRow(ImGuiTableRowFlags_Headers, kHeaderRowHeight);
  for (std::size_t c = 0; c < columns; ++c) {
    ImGui::TableSetColumnIndex(static_cast<int>(c));
    header_cell(report, inputs, c);
  }

  // Only the rows in view are drawn; the space of the others is one empty row above and one below.
  const std::size_t rows = report.player_rows.size();
  std::vector<float> heights(rows);
  // tops[r] is where row r starts below the header and tops[rows] is the total. With H for
  // kClosedRowHeight and row 1 of three open by 200, tops holds 0, H, 2H + 200 and 3H + 200.
  std::vector<float> tops(rows + 1, 0.0F);
  for (std::size_t r = 0; r < rows; ++r) {
    const auto it = state.expanded_rows.find(r);
    const float height = it == state.expanded_rows.end() || !state.row_heights.contains(r)
                             ? 0.0F
                             : row_expansion(state, r) * state.row_heights.at(r);
    heights[r] = kClosedRowHeight + height;
    tops[r + 1] = tops[r] + heights[r];
  }
  const float scroll = ImGui::GetScrollY();
  const float view = ImGui::GetWindowHeight();
  std::size_t first = 0;
  while (first < rows && tops[first + 1] <= scroll) ++first;
  std::size_t last = first;
  while (last < rows && tops[last] < scroll + view) ++last;
  if (first > 0) ImGui::TableNextRow(ImGuiTableRowFlags_None, tops[first]);
  for (std::size_t r = first; r < last; ++r) {
    ImGui::TableNextRow(ImGuiTableRowFlags_None, heights[r]);
    const float row_top = ImGui::GetCurrentTable()->RowPosY1;
    const float expansion = row_expansion(state, r);
    for (std::size_t c = 0; c < columns; ++c) {
      ImGui::TableSetColumnIndex(static_cast<int>(c));
      draw_cell(report, inputs, r, c, expansion, row_top, heights[r]);
    }
  }
  if (last < rows) ImGui::TableNextRow(ImGuiTableRowFlags_None, tops[rows] - tops[last]);
  ImGui::EndTable();
  ImGui::PopStyleVar();
}

}  // namespace quillhaven::ui::inspector::results_table
