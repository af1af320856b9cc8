#pragma once
// What background work receives instead of the working state: a copy of the game data session and new
// references on the handles that replay loads need.

#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"

#include <memory>
#include <optional>

namespace quillhaven::data::game_data {

namespace cfg = quillhaven_config::settings;

struct LoadedGameData {
  game_data::GameDataRegistry krev_data;
  std::shared_ptr<state::tab_state::HullforgeClient> hullforge_client;
  std::shared_ptr<task::twitch::TwitchClient> twitch_client;
  std::shared_ptr<cfg::Guarded<cfg::ReplaySort>> replay_sort;
  util::ui_channel::QueueHandle<state::task::BackgroundTaskOutcome> task_results_queue;
  std::shared_ptr<state::tab_state::PersonalRatingData> personal_rating_data;
  util::ui_channel::GuiHandle gui_context;
  bool debug_mode = false;
};

// The snapshot of the working state's game data; none while no game data is loaded. Reads debug_mode under
// the settings' read access.
std::optional<LoadedGameData> loaded_game_data(const state::tab_state::TabState& state);

}  // namespace quillhaven::data::game_data
