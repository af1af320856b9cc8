#include "quillhaven/ui/player_tracker/current_match.hpp"

namespace quillhaven::ui::player_tracker {

void show_current_match_tab(state::tab_state::TabState& state) { (void)state; }

StreamNamesPort& current_match_stream_names() {
  static StreamNamesPort port;
  return port;
}

std::vector<DebugReplayChoice> collect_debug_replay_choices(const state::tab_state::TabState& state) {
  (void)state;
  return {};
}

void sort_debug_replay_choices(std::vector<DebugReplayChoice>& choices) { (void)choices; }

std::optional<std::string> picked_label(const std::vector<DebugReplayChoice>& choices,
                                        const std::optional<DebugReplayPick>& pick) {
  (void)choices;
  (void)pick;
  return std::nullopt;
}

std::optional<DebugReplayChoice> debug_replay_picker_rows(const std::vector<DebugReplayChoice>& choices,
                                                          std::optional<DebugReplayPick>& pick) {
  (void)choices;
  (void)pick;
  return std::nullopt;
}

void feed_debug_replay(state::tab_state::TabState& state, const DebugReplayChoice& choice) {
  (void)state;
  (void)choice;
}

void current_match_toolbar(WinRateMode win_rate_mode, CurrentMatchViewMode view_mode,
                           const quillhaven_viewmodel::player_tracker::LiveStatsStatus& status,
                           ToolbarChanges& changes) {
  (void)win_rate_mode;
  (void)view_mode;
  (void)status;
  (void)changes;
}

}  // namespace quillhaven::ui::player_tracker
