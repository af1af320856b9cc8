#pragma once
// What background work receives instead of the working state: a copy of the game data session and new
// references on the handles that replay loads need.

#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"

#include <memory>
#include <optional>

namespace quillhaven::tab_state {

struct LoadedGameData {
  task::GameDataRegistry krev_data;
  std::shared_ptr<HullforgeClient> hullforge_client;
  std::shared_ptr<TwitchClient> twitch_client;
  std::shared_ptr<cfg::Guarded<cfg::ReplaySort>> replay_sort;
  ui_channel::QueueHandle<task::BackgroundTaskOutcome> task_results_queue;
  std::shared_ptr<PersonalRatingData> personal_rating_data;
  ui_channel::GuiHandle gui_context;
  bool debug_mode = false;
};

// The snapshot of the working state's game data; none while no game data is loaded. Reads debug_mode under
// the settings' read access.
std::optional<LoadedGameData> loaded_game_data(const TabState& state);

}  // namespace quillhaven::tab_state
