#pragma once
// The Historical sub-tab: its table of tracked players and its frame.

namespace quillhaven::state::tab_state {
class TabState;
}

namespace quillhaven::ui::player_tracker {

// The Historical sub-tab's body, once a frame: draws under the tracker's write lock, then carries out what
// the table asked for.
void show_historical_tab(state::tab_state::TabState& tab_state);

}  // namespace quillhaven::ui::player_tracker
