/*
 * Loads the sample installation's game data on first use and builds a new TabState around it for
 * each caller. The loaded registry is shared by the whole test process, while listing_state gives
 * each state a registry object of its own, so a test can drop or replace its game data without
 * touching the next test. Sample files that can't be read end in an exception, so no test runs on
 * a half-filled listing.
 */
#pragma once
// A working state whose default workspace lists the sample replays (plus made-up ones when asked), with the
// sample installation's build as the current game data.

#include "krev_replays/replay_file.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/data/game_data/load_game_files.hpp"
#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/state/replay_workspace/replay_workspace.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/ui/inspector/listing/listing_view.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <stdexcept>
#include <string>

namespace qh_test {

using namespace quillhaven;

inline const data::game_data::GameDataRegistry& sample_registry() {
  static const data::game_data::GameDataRegistry registry = [] {
    auto outcome = data::game_data::load_krev_files({qh_test_paths::sample_dir(), "en", false, "", nullptr});
    if (!outcome) throw std::runtime_error(outcome.error().to_string());
    // Copies the registry out of the result, because outcome ends with this lambda while the
    // static lives on to the end of the process.
    return *std::get<state::task::BackgroundTaskResult::DataLoaded>(outcome->value).krev_data;
  }();
  return registry;
}

class FakeHullforgeClient : public state::tab_state::HullforgeClient {};

inline std::unique_ptr<state::tab_state::TabState> listing_state(quillhaven_config::settings::ReplayGrouping grouping,
                                                                 std::size_t made_up = 0) {
  auto state = state::tab_state::TabState::create([] { return std::make_shared<FakeHullforgeClient>(); });
  {
    // The inner braces end the write guard before the state is used further.
    auto write = state->settings->write();
    state->settings->value().settings.replay_settings.grouping = grouping;
  }
  state->krev_data = std::make_shared<data::game_data::GameDataRegistry>(sample_registry());
  state->current_build = state->krev_data->loaded_builds().front()->data.build;
  auto& workspace = state->replay_workspace;
  // An engaged but empty map means a folder that was read; tests reset the optional to get an
  // unread one.
  workspace.listing.emplace();
  for (const auto& path : qh_test_paths::sample_replays()) {
    auto file = krev_replays::ReplayFile::from_file(path);
    if (!file) throw std::runtime_error(file.error().to_string());
    auto entry = std::make_shared<state::task::ListingEntry>();
    entry->header = quillhaven_viewmodel::listing_row::replay_header_summary(file->meta);
    workspace.listing->emplace(path, std::move(entry));
  }
  for (std::size_t i = 0; i < made_up; ++i) {
    auto entry = std::make_shared<state::task::ListingEntry>();
    entry->header.date_time = "01.01.2026 10:00:00";
    entry->header.map_name = "spaces/28_naval_mission";
    // Counting from 100000 keeps the numbers at six digits, so the names sort in number order: 30
    // entries give 100000 to 100029.
    workspace.listing->emplace("/made/up/" + std::to_string(100000 + i) + ".krevreplay", std::move(entry));
  }
  ++workspace.listing_generation;
  return state;
}

}  // namespace qh_test
