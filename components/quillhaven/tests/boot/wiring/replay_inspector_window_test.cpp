// The Replay Inspector of the whole program in a real window, on a copy of the sample installation: the
// listing, then a replay opened in its own tab with its battle view, then a player's row opened. The PNGs
// are for a person to look at.
#include "../../support/program_window.hpp"
#include "quillhaven/state/ui_memory/ui_memory.hpp"
#include "quillhaven/task/replay_parser/replay.hpp"
#include "quillhaven/ui/inspector/results_table/player_table.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven;
namespace fs = std::filesystem;

using ReplayInspectorWindow = qh_test::ProgramWindow;

TEST_F(ReplayInspectorWindow, ListingThenAnOpenedReplayWithItsBattleView) {
  ASSERT_TRUE(until([&] {
    const auto& listing = app->state->replay_workspace.listing;
    return game_data_loaded() && listing &&
           listing->size() >= qh_test_paths::sample_replays().size();
  })) << "the sample replays were not listed: game data "
      << data::game_data::loaded_game_data(*app->state).has_value() << ", listing "
      << (app->state->replay_workspace.listing ? app->state->replay_workspace.listing->size() : 0U) << " of "
      << qh_test_paths::sample_replays().size();
  save(draw(4), "quillhaven-inspector-listing.png");

  // "Open in New Tab" from a row's menu leaves this request; the listing carries it out.
  const fs::path replay_file = sample_replay(0);
  app->gui_memory->store(state::ui_memory::gui_id(0, state::ui_memory::keys::OPEN_REPLAY_NEW_TAB), replay_file);
  std::shared_ptr<task::replay_parser::Replay> opened;
  ASSERT_TRUE(until([&] {
    const auto replays = app->state->replay_workspace.open_replays();
    if (replays.empty()) return false;
    opened = replays.front();
    std::shared_lock lock(opened->lock);
    return opened->display_report != nullptr;
  })) << "the replay did not open with its results";
  save(draw(6), "quillhaven-inspector-opened-replay.png");

  // A player's row opened, as a double click on it does.
  {
    std::unique_lock lock(opened->lock);
    auto& table = opened->display_report->table;
    ui::inspector::results_table::finish_cell(table, 0, true, 0);
    table.selection = task::replay_parser::ResultsTableState::Selection{0, true};
  }
  save(draw(20), "quillhaven-inspector-player-details.png");
}

}  // namespace
