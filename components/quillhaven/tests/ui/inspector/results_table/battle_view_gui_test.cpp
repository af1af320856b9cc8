// The battle view of a sample battle in a real window (under Xvfb in CTest): once in the order a new
// inspector starts with, once sorted by player name with a row opened, each written as a PNG for a look by eye.
#include "quillhaven/app/gui_setup/images.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/replay/aux_windows/aux_windows.hpp"
#include "quillhaven/replay/aux_windows/gl_textures.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/task/replay_parser/registry_session.hpp"
#include "quillhaven/task/report_rows/skill_remarks.hpp"
#include "quillhaven/ui/inspector/results_table/battle_view.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../../support/screen.hpp"
#include "../../../task/replay_parser/sample_build.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace quillhaven::ui::inspector::results_table {
namespace {

namespace cfg = quillhaven_config::settings;

// TabState::create asks for a client factory; this adds nothing to the base class and only
// satisfies that argument.
struct FakeHullforge : state::tab_state::HullforgeClient {};

// `adjust` changes the parsed rows before they are drawn.
void show(const std::string& file, std::size_t sample, cfg::ReplaySort order, std::optional<std::uint64_t> open_row,
          const std::function<void(task::replay_parser::BattleDisplayReport&)>& adjust = {}) {
  quillhaven_i18n::set_current_locale("en");
  auto state = state::tab_state::TabState::create([] { return std::make_shared<FakeHullforge>(); });
  // Set before the first frame, since the view sorts the table when it is first drawn.
  state->replay_sort->value = order;
  auto replay = task::replay_parser::testing::open_sample(sample);
  const task::replay_parser::RegistryReportSession session(task::replay_parser::testing::sample_registry(), nullptr,
                                                           false);
  ASSERT_TRUE(
      task::replay_parser::parse_and_build_report(*replay, task::replay_parser::testing::sample_build_text(), session));

  app::shell::WindowOptions options;
  options.width = 1280;
  options.height = 420;
  // The window comes before the textures, because OpenGL texture calls need a live context. A
  // window that fails to open ends this helper with its error text.
  auto window = app::shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();
  app::gui_setup::ImageLoaders loaders;
  app::gui_setup::install_image_loaders(loaders);
  auto textures = replay::aux_windows::gl_image_textures(std::move(loaders));

  state::ui_memory::UiMemory memory;
  BattleViewContext view{*state, memory, replay, 0, table_inputs(*state), {}, {}, {}};
  view.table.cells.icon_textures = [textures](const data::game_data::IconFile& icon) -> std::optional<ImTextureID> {
    // The icon's path becomes the cache address and its bytes are passed along, so nothing is
    // looked up on disk. An icon that gives no image yields no texture id.
    auto image = textures->image("bytes://" + icon.path, icon.bytes);
    if (!image) return std::nullopt;
    return image->texture;
  };
  view.ports.game_data_loaded = true;
  view.ports.post_status = [](std::string_view) { return std::optional<state::discord_status::DiscordPostStatus>(); };
  // The detail sections come with their own module; a stand-in shows where they go.
  view.table.cell_ui = [&view](CellContext& context) {
    player_cell_main_line(context, view.table.cells, view.table.translate);
    if (context.expansion > 0 && context.column_index == 1) ImGui::TextDisabled("(details)");
  };
  if (adjust) adjust(*replay->display_report);
  if (open_row) {
    bool toggle = true;
    // Opens the row through the table's own cell handling, with the toggle flag set as a click
    // would leave it, and then marks the same row as selected.
    finish_cell(replay->display_report->table, *open_row, toggle, 0);
    replay->display_report->table.selection = task::replay_parser::ResultsTableState::Selection{*open_row, true};
  }

  app::shell::Screenshot shot;
  // Twelve frames give the table time to sort, size its columns and load icons; only the last one,
  // frame 11, is captured.
  for (int frame = 0; frame < 12; ++frame) {
    (*window)->frame(
        [&] {
          ImGui::SetNextWindowPos(ImVec2(0, 0));
          ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
          ImGui::Begin("battle", nullptr, ImGuiWindowFlags_NoDecoration);
          // The view reads and changes the replay's report, so the replay's lock is held for the
          // whole call.
          std::unique_lock lock(replay->lock);
          show_battle_view(view, *replay);
          ImGui::End();
        },
        frame == 11 ? &shot : nullptr);
  }
  EXPECT_GT(qh_test::distinct_colours(shot), 8u) << "the picture looks blank";
  std::string error;
  EXPECT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / file, error)) << error;
}

TEST(BattleViewOnScreen, SampleBattle) {
  show("quillhaven-battle-view.png", 0, {cfg::SortOrder::Asc, cfg::ReplaySortColumn::ShipClass}, std::nullopt);
}

TEST(BattleViewOnScreen, SortedByNameWithAnOpenRow) {
  // Descending by name, with row 1 opened. Apart from the blank-picture check, the result is for a
  // person to look at.
  show("quillhaven-battle-view-sorted.png", 3, {cfg::SortOrder::Desc, cfg::ReplaySortColumn::Name}, 1);
}

// Captains with remarks: the glyphs before the points and each class's colour.
TEST(BattleViewOnScreen, SkillRemarksWithTheirGlyphs) {
  using dovuzeruro::game_params::CrewSkillEntry;
  const std::vector<CrewSkillEntry> both = {{"TriggerSpreading", {}, {}, 0, 3, true},
                                            {"DetectionAlert", {}, {}, 0, 2, true}};
  const auto adjust = [&](task::replay_parser::BattleDisplayReport& report) {
    struct Captain {
      std::uint64_t points, skills, highest, tier1;
      bool marked;
    };
    const Captain captains[] = {{21, 7, 4, 1, true}, {6, 6, 1, 6, false}, {10, 5, 2, 2, true}, {14, 5, 4, 1, false}};
    // The four captains repeat down the table, so the fifth row looks like the first and each
    // variant appears when there are at least four rows.
    for (std::size_t i = 0; i < report.player_rows.size(); ++i) {
      auto& row = report.player_rows[i];
      const Captain& c = captains[i % std::size(captains)];
      std::optional<std::span<const CrewSkillEntry>> learned;
      // Stores a view into the vector above, not a copy, so that vector has to live until show
      // returns. Captains that are not marked keep an empty optional, which means their learned
      // skills are unknown and not that there are none.
      if (c.marked) learned = both;
      const auto remarks = task::report_rows::captain_skill_remarks(c.points, c.skills, c.highest, c.tier1, learned);
      row.has_build_info = true;
      // Build info together with a relation below 2 puts each row among those whose skills are
      // drawn; enemy rows would leave the column without a remark.
      row.relation = 0;
      row.skills_summary_text = remarks.label;
      row.remark_level = remarks.points_class;
      row.skill_warning_text = remarks.remark;
    }
  };
  show("quillhaven-battle-view-skill-remarks.png", 0, {cfg::SortOrder::Asc, cfg::ReplaySortColumn::ShipClass},
       std::nullopt, adjust);
}

}  // namespace
}  // namespace quillhaven::ui::inspector::results_table
