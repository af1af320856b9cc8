/*
 * Bundles the tab state's loaded data and related fields into one value, or gives none while no
 * data is loaded. debug_mode is a copy taken under the settings read lock, so later changes do not
 * reach the bundle.
 */
#include "quillhaven/data/game_data/loaded_game_data.hpp"

namespace quillhaven::data::game_data {

std::optional<LoadedGameData> loaded_game_data(const state::tab_state::TabState& state) {
  if (!state.krev_data) return std::nullopt;
  bool debug_mode = false;
  {
    auto lock = state.settings->read();
    debug_mode = state.settings->value().settings.debug_mode;
  }
  return LoadedGameData{*state.krev_data,         state.hullforge_client,     state.twitch_client, state.replay_sort,
                        state.task_results_queue, state.personal_rating_data, state.gui_context,   debug_mode};
}

}  // namespace quillhaven::data::game_data
