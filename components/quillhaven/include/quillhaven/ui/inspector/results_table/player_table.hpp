#pragma once
// The results table of an opened replay: one row per player, one column per statistic, the first three
// columns fixed while the rest scroll sideways. A click selects a row, a double-click (or the triangle)
// opens it, and the rows below slide down by the open row's tallest cell.

#include "quillhaven/ui/inspector/results_table/cell_lines.hpp"
#include "quillhaven_config/settings/store.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quillhaven::ui::inspector::results_table {

using task::replay_parser::ResultsTableState;

inline constexpr float kClosedRowHeight = 28;
inline constexpr float kHeaderRowHeight = 14;
inline constexpr float kCellMargin = 4;
inline constexpr float kRowAnimationSeconds = 1.0F / 12.0F;
inline constexpr int kStickyColumns = 3;

// What the table reads besides its report; every member may be empty.
struct TableInputs {
  std::shared_ptr<quillhaven_config::settings::SettingsHandle> settings;  // debug mode, column switches
  // The loaded expected values of the personal rating, read under their lock; null until loaded.
  std::function<std::shared_ptr<const task::replay_parser::ExpectedValuesData>()> expected_values;
  std::shared_ptr<results_rows::SharedSortOrder> sort_order;  // shared by every results table
  CellPorts cells;
  // Draws a whole cell: its main line and, while the row is open, its detail section. The main line alone
  // when empty.
  std::function<void(CellContext&)> cell_ui;
  Translate translate = current_language();
  // Asks for another frame: after the selection moved, and while a row opens or closes.
  std::function<void()> request_repaint;
};

// The opening value shown for a linear progress 0..1: eased at both ends.
float eased(float progress);
// Moves every row's animation toward its target by `seconds`; true while one is still moving.
bool advance_row_animations(ResultsTableState& state, float seconds);
// The shown opening value of a row: 0 for a row never opened.
float row_expansion(const ResultsTableState& state, std::uint64_t row);

// 28 points per row above it, plus each open (or moving) row above it times its measured height.
float player_row_top_offset(const ResultsTableState& state, std::uint64_t row);

// The refresh at the start of each frame: hidden values follow the debug setting, ratings are filled, the
// rows are sorted once by the shared order, and the columns follow the column switches.
void refresh_table_model(BattleDisplayReport& report, const TableInputs& inputs);

struct ColumnSpec {
  float width = 100;
  float min_width = 10;
  float max_width = 500;  // infinity for unbounded
  bool resizable = true;
};
// The actions column fits its title (`actions_title_width` points) and cannot be dragged; the player name
// column starts at 260.
std::vector<ColumnSpec> table_column_specs(std::size_t columns, float actions_title_width);

// One cell's input: a released double-click asks to toggle; a released single click selects the row, or
// clears the selection when it was this row. Returns whether the selection changed.
bool apply_cell_click(ResultsTableState& state, std::uint64_t row, bool double_click, bool click, bool& toggle);
// After a cell was drawn: a toggle opens or closes the row and forgets its height; the drawn height is
// kept when it is the tallest since.
void finish_cell(ResultsTableState& state, std::uint64_t row, bool toggle, float measured_height);

// Draws the table into the remaining space of the current window.
void show_player_table(BattleDisplayReport& report, TableInputs& inputs);

}  // namespace quillhaven::ui::inspector::results_table
