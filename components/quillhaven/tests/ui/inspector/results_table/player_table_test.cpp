// The results table: row positions with opening rows, selection and toggling by clicks, the per-frame
// refresh, and a sample battle drawn headless.
#include "quillhaven/ui/inspector/results_table/player_table.hpp"

#include "krev_replays/analyzer/replay_player.hpp"
#include "quillhaven/task/replay_parser/registry_session.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../../support/headless_imgui.hpp"
#include "../../../task/replay_parser/sample_build.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <map>

namespace quillhaven::ui::inspector::results_table {
namespace {

namespace cfg = quillhaven_config::settings;

// A closed row is 28 high, so row 5 starts at 5 * 28 = 140. An open row adds its measured height,
// scaled by how far it has opened, to the rows below it.
TEST(PlayerTableRows, OffsetsFollowOpenRows) {
  ResultsTableState state;
  EXPECT_FLOAT_EQ(player_row_top_offset(state, 0), 0);
  EXPECT_FLOAT_EQ(player_row_top_offset(state, 5), 140);

  bool toggle = true;
  finish_cell(state, 3, toggle, 20);  // the toggle forgets the old height, then measures
  finish_cell(state, 3, false, 120);
  finish_cell(state, 3, false, 60);  // only the tallest is kept
  // Heights of 20, 120 and 60 were reported after the toggle, and the largest wins whatever the
  // order of the cells.
  EXPECT_FLOAT_EQ(state.row_heights.at(3), 120);
  // 4 * 28 = 112: the row is marked open, but its animation has not advanced.
  EXPECT_FLOAT_EQ(player_row_top_offset(state, 4), 112);  // not moved yet

  EXPECT_TRUE(advance_row_animations(state, kRowAnimationSeconds / 2));  // still moving: more frames wanted
  // Tested between its two ends, closed at 112 and open at 112 + 120 = 232, so the shape of the
  // animation curve can change without breaking this.
  const float half = player_row_top_offset(state, 4);
  EXPECT_GT(half, 112);
  EXPECT_LT(half, 232);
  advance_row_animations(state, kRowAnimationSeconds);
  // The call before this one reached the end, so nothing moves any more and no further frame is
  // requested.
  EXPECT_FALSE(advance_row_animations(state, kRowAnimationSeconds));
  EXPECT_FLOAT_EQ(player_row_top_offset(state, 4), 232);
  EXPECT_FLOAT_EQ(player_row_top_offset(state, 5), 260);
  EXPECT_FLOAT_EQ(player_row_top_offset(state, 3), 84);  // the open row itself does not move

  finish_cell(state, 3, true, 120);
  // Closing keeps the entry and sets it to false, so at() still finds it.
  EXPECT_FALSE(state.expanded_rows.at(3));
  advance_row_animations(state, kRowAnimationSeconds);
  EXPECT_FLOAT_EQ(player_row_top_offset(state, 4), 112);
  EXPECT_FLOAT_EQ(player_row_top_offset(state, 5), 140);

  // A row opened without a measured height counts as 0.
  state.expanded_rows[1] = true;
  // Fully open, yet with the height erased row 2 stays at 2 * 28 = 56.
  state.row_animation[1] = 1;
  state.row_heights.erase(1);
  EXPECT_FLOAT_EQ(player_row_top_offset(state, 2), 56);
}

TEST(PlayerTableRows, ClicksSelectAndDoubleClicksToggle) {
  ResultsTableState state;
  bool toggle = false;
  // The result is true for a click that selects and false for the double-click further down, which
  // reports through toggle instead.
  EXPECT_TRUE(apply_cell_click(state, 2, false, true, toggle));
  EXPECT_EQ(state.selection->row, 2u);
  EXPECT_TRUE(state.selection->highlighted);
  apply_cell_click(state, 5, false, true, toggle);
  EXPECT_EQ(state.selection->row, 5u);
  // A second single click on the selected row clears the selection.
  apply_cell_click(state, 5, false, true, toggle);
  EXPECT_FALSE(state.selection);
  // Gives the double-click on row 4 an existing selection that it must leave alone.
  apply_cell_click(state, 1, false, true, toggle);
  EXPECT_FALSE(apply_cell_click(state, 4, true, true, toggle));
  EXPECT_TRUE(toggle);
  EXPECT_EQ(state.selection->row, 1u);  // a double-click leaves the selection alone
}

TEST(PlayerTableRows, ColumnWidths) {
  // The first column has a fixed width. The second starts at 260 and is limited to 1400, and the
  // last starts at 100 and can be resized.
  const auto specs = table_column_specs(4, 50);
  ASSERT_EQ(specs.size(), 4u);
  EXPECT_FLOAT_EQ(specs[0].width, 54);
  EXPECT_FALSE(specs[0].resizable);
  EXPECT_FLOAT_EQ(specs[1].width, 260);
  EXPECT_FLOAT_EQ(specs[1].max_width, 1400);
  EXPECT_FLOAT_EQ(specs[3].width, 100);
  EXPECT_TRUE(specs[3].resizable);
}

// Parses a sample battle afresh for each test and records where cells were drawn, so that tests
// can aim the mouse at them. Tests may change the report freely.
class SampleTable : public ::testing::Test {
 protected:
  void SetUp() override {
    quillhaven_i18n::set_current_locale("en");
    replay = task::replay_parser::testing::open_sample(0);
    const task::replay_parser::RegistryReportSession session(task::replay_parser::testing::sample_registry(), nullptr,
                                                             false);
    // A fatal failure in SetUp keeps the test body from running, so report() is not used without a
    // built report.
    ASSERT_TRUE(task::replay_parser::parse_and_build_report(*replay, task::replay_parser::testing::sample_build_text(),
                                                            session));
    inputs.settings = std::make_shared<cfg::SettingsHandle>();
    inputs.sort_order = std::make_shared<results_rows::SharedSortOrder>();
    inputs.sort_order->value = results_rows::SortOrder{cfg::SortOrder::Desc, cfg::ReplaySortColumn::ActualDamage};
    // Where each cell was drawn, to click it.
    inputs.cell_ui = [this](CellContext& context) {
      // The row index comes from pointer distance, which works only while context.row refers to an
      // element of player_rows and not to a copy.
      const std::size_t row = static_cast<std::size_t>(&context.row - report().player_rows.data());
      // Read before anything is drawn, so this is the top left corner of the cell's content.
      cells[{row, context.column_index}] = ImGui::GetCursorScreenPos();
      player_cell_main_line(context, inputs.cells, inputs.translate);
      // Stands in for the detail section of an open row; the click test relies on its height of
      // 90.
      if (context.expansion > 0 && context.column_index == 1) ImGui::Dummy(ImVec2(10, 90));
    };
  }

  task::replay_parser::BattleDisplayReport& report() { return *replay->display_report; }

  // The returned function captures the fixture and makes ImGui calls, so it must run inside a
  // frame and while the fixture lives. Fixed window position and size keep the mouse coordinates
  // meaningful.
  std::function<void()> draw() {
    return [this] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1200, 760));
      ImGui::Begin("battle", nullptr, ImGuiWindowFlags_NoDecoration);
      show_player_table(report(), inputs);
      ImGui::End();
    };
  }

  // The offset of 30 keeps clicks clear of the triangle near the left edge of the name column. The
  // cell must have been drawn before, or at() throws.
  ImVec2 cell(std::size_t row, std::size_t column) {
    const ImVec2 at = cells.at({row, column});
    return ImVec2(at.x + 30, at.y + 8);
  }

  task::replay_parser::SharedReplay replay;
  TableInputs inputs;
  // Keyed by row and column. Drawing overwrites entries but nothing removes them, so a cell that
  // is no longer drawn keeps its last position.
  std::map<std::pair<std::size_t, std::size_t>, ImVec2> cells;
};

TEST_F(SampleTable, RefreshSortsOnceAndFollowsTheSettings) {
  {
    // The inner block releases the write lock before the model is refreshed.
    auto lock = inputs.settings->write();
    inputs.settings->value().settings.debug_mode = true;
    inputs.settings->value().settings.replay_settings.show_heals = false;
    inputs.settings->value().settings.replay_settings.show_raw_xp = true;
  }
  refresh_table_model(report(), inputs);
  EXPECT_TRUE(report().debug_mode);
  EXPECT_TRUE(report().initial_sort_done);
  const auto& columns = report().column_order;
  // Columns are compared by their numeric enum values, so the display order follows the enum.
  EXPECT_TRUE(std::is_sorted(columns.begin(), columns.end()));
  EXPECT_EQ(std::count(columns.begin(), columns.end(), static_cast<std::uint8_t>(PlayerTableColumn::Heals)), 0);
  EXPECT_EQ(std::count(columns.begin(), columns.end(), static_cast<std::uint8_t>(PlayerTableColumn::RawXp)), 1);

  // Sorted by damage, the recording player's side first.
  const auto& rows = report().player_rows;
  ASSERT_GT(rows.size(), 2u);
  EXPECT_LE(rows.front().side_relation(), 1);
  // A later change of the shared order does not sort again by itself.
  const auto before = rows.front().player_name;
  inputs.sort_order->value = results_rows::SortOrder{cfg::SortOrder::Asc, cfg::ReplaySortColumn::Name};
  refresh_table_model(report(), inputs);
  EXPECT_EQ(rows.front().player_name, before);
}

TEST_F(SampleTable, ClickSelectsAndDoubleClickOpensTheRow) {
  qh_test::HeadlessImGui gui;
  const auto frame = draw();
  gui.frame(frame);
  gui.frame(frame);
  ASSERT_GE(report().player_rows.size(), 3u);
  ASSERT_TRUE(cells.contains({1, 2}) && cells.contains({2, 2}));
  EXPECT_FALSE(cells.contains({report().player_rows.size(), 0}));

  // The mouse first rests on the cell, then presses, then releases, with one frame for each,
  // because ImGui detects a click from the change between frames.
  gui.frame(frame, cell(1, 2), false);
  gui.frame(frame, cell(1, 2), true);
  gui.frame(frame, cell(1, 2), false);
  ASSERT_TRUE(report().table.selection);
  EXPECT_EQ(report().table.selection->row, 1u);

  // The second click of a double-click toggles and keeps the selection.
  gui.frame(frame, cell(1, 2), true);
  gui.frame(frame, cell(1, 2), false);
  ASSERT_TRUE(report().table.expanded_rows.contains(1));
  EXPECT_TRUE(report().table.expanded_rows.at(1));
  ASSERT_TRUE(report().table.selection);
  EXPECT_EQ(report().table.selection->row, 1u);

  // Must be read before the opening animation moves row 2, since the later check expects the full
  // row height as the difference.
  const float row2_before = cells.at({2, 2}).y;
  // Enough frames for the animation to finish, with the mouse away from the clicked cell.
  for (int i = 0; i < 10; ++i) gui.frame(frame, ImVec2(1100, 700), false);
  EXPECT_FLOAT_EQ(row_expansion(report().table, 1), 1);
  ASSERT_TRUE(report().table.row_heights.contains(1));
  EXPECT_GE(report().table.row_heights.at(1), 90);
  EXPECT_NEAR(cells.at({2, 2}).y - row2_before, report().table.row_heights.at(1), 1.0);

  // A click on another row, after the double-click time, moves the selection.
  gui.frame([] {}, qh_test::HeldKeys{}, 1.0F);
  gui.frame(frame, cell(2, 2), true);
  gui.frame(frame, cell(2, 2), false);
  EXPECT_EQ(report().table.selection->row, 2u);

  // A double-click again closes the row and the rows below move back.
  gui.frame([] {}, qh_test::HeldKeys{}, 1.0F);
  // The first click moves the selection back from row 2 to row 1; the second completes the
  // double-click that closes the row.
  for (int click = 0; click < 2; ++click) {
    gui.frame(frame, cell(1, 2), true);
    gui.frame(frame, cell(1, 2), false);
  }
  for (int i = 0; i < 10; ++i) gui.frame(frame, ImVec2(1100, 700), false);
  EXPECT_FALSE(report().table.expanded_rows.at(1));
  EXPECT_NEAR(cells.at({2, 2}).y, row2_before, 1.0);
}

// The skills column (100 points) widens to the ship build section of an open row, within its largest width.
TEST_F(SampleTable, AColumnWidensToTheOpenSectionBelowIt) {
  float section = 320;
  // A copy of the fixture's callback, taken before it is replaced. Calling inputs.cell_ui from
  // inside the new one would recurse without end.
  const auto main_line = inputs.cell_ui;
  inputs.cell_ui = [&](CellContext& context) {
    main_line(context);
    if (context.expansion > 0 && context.kind == PlayerTableColumn::Skills) {
      ImGui::Dummy(ImVec2(section, 40));
      // Tells the table how wide the open section is. The section is captured by reference, so a
      // later change takes effect in the next frame.
      context.detail_width = section;
    }
  };
  qh_test::HeadlessImGui gui;
  const auto frame = draw();
  // The distance between two neighbouring left edges includes the cell spacing, which is why the
  // checks below are relative to the closed width.
  const auto skills_width = [&] { return cells.at({0, 4}).x - cells.at({0, 3}).x; };
  gui.frame(frame);
  gui.frame(frame);
  const float closed = skills_width();
  EXPECT_LT(closed, 120);
  report().table.expanded_rows[0] = true;
  // Opens the row directly in the state, starting from the closed position, so no click is needed.
  report().table.row_animation[0] = 0;
  for (int i = 0; i < 12; ++i) gui.frame(frame);
  // The section's width replaces the base 100: a closed distance of 110 would become 330.
  EXPECT_NEAR(skills_width(), closed - 100 + 320, 1.0);
  section = 900;
  for (int i = 0; i < 3; ++i) gui.frame(frame);
  // 900 is more than the column allows, so 500 is used: a closed distance of 110 would become 510.
  EXPECT_NEAR(skills_width(), closed - 100 + 500, 1.0) << "at most its largest width";
}

TEST_F(SampleTable, HeaderClickSortsByThatColumn) {
  qh_test::HeadlessImGui gui;
  const auto frame = draw();
  gui.frame(frame);
  gui.frame(frame);
  const ImVec2 body = cells.at({0, 1});
  // Walks up from the first body cell: over that cell's margin, the header's lower margin and half
  // a text line, to land in the middle of the header text.
  const ImVec2 header(body.x + 20, body.y - kCellMargin - ImGui::GetTextLineHeight() * 0.5F - kCellMargin);
  gui.click(frame, header);
  EXPECT_EQ(inputs.sort_order->value.column, cfg::ReplaySortColumn::Name);
  // The first click on a newly chosen column sorts it in descending order.
  EXPECT_EQ(inputs.sort_order->value.order, cfg::SortOrder::Desc);
  // The recording player's team first, each team by name, descending.
  const auto& rows = report().player_rows;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    // Neighbours from different teams are skipped, because names are ordered within a team only.
    // Equal names are allowed.
    if (rows[i - 1].player->team() == rows[i].player->team()) {
      EXPECT_GE(rows[i - 1].player->initial_state().username, rows[i].player->initial_state().username) << i;
    }
  }
}

TEST_F(SampleTable, TriangleTogglesTheRow) {
  qh_test::HeadlessImGui gui;
  const auto frame = draw();
  gui.frame(frame);
  const ImVec2 at = cells.at({2, 1});
  // Five points in from the name column's left edge and halfway down a frame's height, where the
  // triangle is. One click is enough here, unlike elsewhere in the row.
  const ImVec2 triangle(at.x + 5, at.y + ImGui::GetFrameHeight() * 0.5F);
  gui.frame(frame, triangle, true);
  gui.frame(frame, triangle, false);
  EXPECT_TRUE(report().table.expanded_rows.at(2));
}

TEST_F(SampleTable, EmptyModelShowsTheHeaderAlone) {
  // Cleared before the first frame, so no earlier positions are in the map and an empty map proves
  // that no body cell was drawn.
  report().player_rows.clear();
  qh_test::HeadlessImGui gui;
  gui.frame(draw());
  EXPECT_TRUE(cells.empty());
}

}  // namespace
}  // namespace quillhaven::ui::inspector::results_table
