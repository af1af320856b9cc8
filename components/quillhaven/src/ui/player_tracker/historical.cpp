#include "quillhaven/ui/player_tracker/historical.hpp"

#include "quillhaven/state/tab_state/tab_state.hpp"

namespace quillhaven::ui::player_tracker {

void show_historical_tab(state::tab_state::TabState&) {}

}  // namespace quillhaven::ui::player_tracker
