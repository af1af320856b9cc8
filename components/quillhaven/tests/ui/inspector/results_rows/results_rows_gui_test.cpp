// The results table's header row over a sample battle's rows, and the build section's cells, in a real window
// (under Xvfb in CTest), written as a PNG for a look by eye.
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/task/replay_parser/registry_session.hpp"
#include "quillhaven/ui/inspector/results_rows/columns.hpp"
#include "quillhaven/ui/inspector/results_rows/strip_cells.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../../support/window_picture.hpp"
#include "../../../task/replay_parser/sample_build.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <set>

namespace quillhaven::ui::inspector::results_rows {
namespace {

// The few cells these rows already know how to show; the table's own cells come with the table.
std::string cell_text(const PlayerRow& row, PlayerTableColumn kind, bool show_hidden) {
  // Hidden values replace damage, potential damage and hits with "NDA". Base XP, spotting damage
  // and time lived are shown either way, and a value that is simply missing becomes "-".
  const bool withheld = values_withheld(row, show_hidden);
  switch (kind) {
    case PlayerTableColumn::PlayerName: return row.player_name;
    case PlayerTableColumn::ShipName: return row.ship_name + " (" + row.ship_class_name + ")";
    case PlayerTableColumn::BaseXp: return row.base_xp_text.value_or("-");
    case PlayerTableColumn::ActualDamage: return withheld ? "NDA" : row.damage_text.value_or("-");
    case PlayerTableColumn::SpottingDamage: return row.spotting_damage_text.value_or("-");
    case PlayerTableColumn::PotentialDamage: return withheld ? "NDA" : row.potential_damage_text.value_or("-");
    case PlayerTableColumn::Hits: return withheld ? "NDA" : row.hits_text.value_or("-");
    case PlayerTableColumn::TimeLived: return row.time_lived_text.value_or("-");
    // Other columns stay blank, but their headers are still drawn, so the picture shows the full
    // set of columns.
    default: return "";
  }
}

TEST(ResultsRowsOnScreen, HeadersRowsAndBuildCells) {
  // Set before the report is built, because the rows store finished texts in the language current
  // at that time.
  quillhaven_i18n::set_current_locale("en");
  const task::replay_parser::RegistryReportSession session(task::replay_parser::testing::sample_registry(), nullptr,
                                                           false);
  auto replay = task::replay_parser::testing::open_sample(0);
  ASSERT_TRUE(
      task::replay_parser::parse_and_build_report(*replay, task::replay_parser::testing::sample_build_text(), session));
  auto& report = *replay->display_report;
  SharedSortOrder order;
  // The same object goes to the rows' sort here and to draw_column_header later, so the headers
  // are drawn with the order the rows really have.
  order.value = SortOrder{quillhaven_config::settings::SortOrder::Desc, ReplaySortColumn::ActualDamage};
  // Sorts the report in place. The report is a reference into replay, which therefore has to
  // outlive the drawing below.
  sort_player_rows(report, order.value);

  app::shell::WindowOptions options;
  options.width = 1100;
  options.height = 620;
  auto window = app::shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();

  // The middle slot is empty on purpose, so the strip is drawn with a gap between two filled
  // slots.
  const std::vector<std::optional<IconStripItem>> modules = {
      IconStripItem{"PCM001", "Main Armaments Modification 1", std::nullopt, std::nullopt, false}, std::nullopt,
      IconStripItem{"PCM020", "Damage Control System Modification 1", std::nullopt, std::nullopt, false}};
  // One entry per module slot, all empty, so the strip is drawn without any image files.
  const std::vector<std::optional<data::game_data::SharedIconFile>> no_icons(3);
  const std::vector<IconStripItem> skills = {IconStripItem{"Gunner", std::nullopt, std::nullopt, 1, true},
                                             IconStripItem{"Vigilance", std::nullopt, std::nullopt, 2, false}};

  // The callback captures by reference. All it uses lives in the test body, so it stays valid
  // while the picture is taken.
  const app::shell::Screenshot shot = qh_test::full_window_picture(**window, "results", 4, [&] {
    const int columns = static_cast<int>(report.column_order.size());
    // BeginTable returns false when the table is not visible, and EndTable may only be called
    // after it returned true, which is why it sits inside the branch.
    if (ImGui::BeginTable("rows", columns, ImGuiTableFlags_Borders | ImGuiTableFlags_RowBg)) {
      // The header row is opened by hand because draw_column_header fills each cell itself, in
      // place of ImGui's own header row.
      ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
      for (int c = 0; c < columns; ++c) {
        ImGui::TableSetColumnIndex(c);
        draw_column_header(report, static_cast<std::size_t>(c), order);
      }
      for (const PlayerRow& row : report.player_rows) {
        ImGui::TableNextRow();
        for (int c = 0; c < columns; ++c) {
          ImGui::TableSetColumnIndex(c);
          // column_order turns a position into a column kind. Headers and cells go through the
          // same positions, so each value lands under its own header in whatever order the report
          // sets.
          const auto kind = static_cast<PlayerTableColumn>(report.column_order[static_cast<std::size_t>(c)]);
          // TextUnformatted takes the text as it is, so a percent sign in a player's name is not
          // read as a format. The temporary string lives until the call has returned.
          ImGui::TextUnformatted(cell_text(row, kind, report.debug_mode).c_str());
        }
      }
      ImGui::EndTable();
    }
    ImGui::Spacing();
    consumable_header_row();
    consumable_row(ConsumableCellRow{nullptr, "Repair Party", "Restores HP", "1", "4", "1 remaining out of 4 charges"},
                   {});
    slot_icon_strip(modules, no_icons, {});
    std::size_t position = 0;
    skill_tier_row(skills, 1, {}, position, {}, true);
  });
  qh_test::expect_saved_picture(shot, "quillhaven-ui-inspector-results-rows.png");
}

}  // namespace
}  // namespace quillhaven::ui::inspector::results_rows
