#pragma once
// What the program does with the replays open in the inspector's workspaces when their game data changes
// under them: new constants rebuild their reports and reload the focused one, a new language re-translates
// their texts.

#include "quillhaven/data/versioned_constants/reconcile.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/state/task/background_task.hpp"
#include "quillhaven/task/replay_parser/replay.hpp"

#include <optional>
#include <vector>

namespace quillhaven::boot::wiring {

// The replay of every open tab: the default workspace's first, then those of each further workspace by id.
std::vector<task::replay_parser::SharedReplay> collect_replay_tabs(const state::tab_state::TabState& state);

// Discards the display report of every open replay whose build is loaded and builds it again from the
// replay's battle report with that build's game data as it is now. A replay that a parse holds is left
// to that parse, which builds its report afresh.
void invalidate_replay_tab_results(state::tab_state::TabState& state);

// Loads the focused tab of the focused workspace (the active one, else the default one) again, as a
// reload; none without such a tab or without game data.
std::optional<state::task::BackgroundTask> reload_focused_replay(state::tab_state::TabState& state);

// The reconciliation's ports as the program fills them: the real folder and rebuild, and the two above.
data::versioned_constants::ConstantsPorts program_constants_ports(state::tab_state::TabState& state);

// Re-translates the display report of every open replay with its build's catalogue, after a language
// switch reloaded the catalogues. A replay that a parse holds gets the new texts from that parse.
void relocalize_open_reports(state::tab_state::TabState& state);

}  // namespace quillhaven::boot::wiring
