// The Replay Inspector of the whole program in a real window, on a copy of the sample installation: the
// listing, then a replay opened in its own tab with its battle view, then a player's row opened. The PNGs
// are for a person to look at.
#include "../support/screen.hpp"
#include "krev_core/temp_dir.hpp"
#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/tables/blocking.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/app_services/app_services.hpp"
#include "quillhaven/game_data/loaded_game_data.hpp"
#include "quillhaven/gui_setup/gui_context.hpp"
#include "quillhaven/i18n/translations.hpp"
#include "quillhaven/replay_parser/replay.hpp"
#include "quillhaven/results_table/player_table.hpp"
#include "quillhaven/shell/app.hpp"
#include "quillhaven/shell/screenshot.hpp"
#include "quillhaven/shell/window.hpp"
#include "quillhaven/ui_memory/ui_memory.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace quillhaven;
namespace fs = std::filesystem;

TEST(ReplayInspectorWindow, ListingThenAnOpenedReplayWithItsBattleView) {
  shell::WindowOptions options;
  options.width = 1500;
  options.height = 900;
  auto window = shell::Window::open(options);
  ASSERT_TRUE(window) << window.error();
  i18n::set_current_locale("en");
  krev_core::TempDir install;
  fs::copy(qh_test_paths::sample_dir(), install.path(), fs::copy_options::recursive);

  auto state = tab_state::TabState::create([] { return std::make_shared<tab_state::HullforgeClient>(); });
  // The listing's scan and the row summaries read the replay index.
  auto pool = quillhaven_config::db::open_database_and_migrate(install.path() / "quillhaven.db");
  ASSERT_TRUE(pool);
  state->db_pool = *pool;
  state->runtime = quillhaven_config::tables::Runtime::multi_thread(2);
  {
    auto& s = state->settings->value().settings;
    s.build_consent_window_shown = s.replay_consent_prompt_shown = s.language_selection_shown = true;
  }
  auto app = std::make_unique<shell::App>(std::move(state));
  app->state->gui_context = (*window)->gui_handle();
  app->gui_options = &(*window)->gui_context().options;
  app_services::AppServicesOptions wiring;
  wiring.game_dir = install.path();
  auto services = app_services::wire_app_services(*app, std::move(wiring));

  const auto draw = [&](int frames) {
    shell::Screenshot shot;
    for (int i = 0; i < frames; ++i) (*window)->frame([&] { app->draw(); }, i == frames - 1 ? &shot : nullptr);
    return shot;
  };
  const auto until = [&](const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < limit) {
      (void)draw(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  };
  const auto save = [](const shell::Screenshot& shot, const char* name) {
    EXPECT_GT(qh_test::distinct_colours(shot), 8U) << name << " looks blank";
    std::string error;
    EXPECT_TRUE(shell::save_png(shot, qh_test_paths::binary_dir() / name, error)) << error;
  };

  ASSERT_TRUE(until([&] {
    const auto& listing = app->state->replay_workspace.listing;
    return tab_state::loaded_game_data(*app->state) && listing &&
           listing->size() >= qh_test_paths::sample_replays().size();
  })) << "the sample replays were not listed: game data "
       << tab_state::loaded_game_data(*app->state).has_value() << ", listing "
       << (app->state->replay_workspace.listing ? app->state->replay_workspace.listing->size() : 0U) << " of "
       << qh_test_paths::sample_replays().size();
  save(draw(4), "quillhaven-inspector-listing.png");

  // "Open in New Tab" from a row's menu leaves this request; the listing carries it out.
  const fs::path replay_file = install.path() / "replays" / qh_test_paths::sample_replays().at(0).filename();
  app->gui_memory->store(ui_memory::gui_id(0, ui_memory::keys::OPEN_REPLAY_NEW_TAB), replay_file);
  std::shared_ptr<replay_parser::Replay> opened;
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
    results_table::finish_cell(table, 0, true, 0);
    table.selection = replay_parser::ResultsTableState::Selection{0, true};
  }
  save(draw(20), "quillhaven-inspector-player-details.png");

  services.reset();
  app.reset();
}

}  // namespace
