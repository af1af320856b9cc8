#pragma once
// The clan sharing in the program: the settings tab's clan section over the real records, the history
// upload's start (from the section and once after opening) and the uploads after each parsed battle.

#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/data/game_data/build_data.hpp"
#include "quillhaven/ui/settings/integrations/settings_integrations.hpp"
#include "quillhaven/ui/settings/tab/settings_tab.hpp"

#include <functional>
#include <memory>

namespace quillhaven::task::replay_parser {
class Replay;
}
namespace quillhaven::task::game_folder {
struct BackgroundParserInput;
}

namespace quillhaven::boot::wiring {

// Starts the history upload when the feature is on, the code valid, the group server set, the history's
// folder known and game data loaded; whether it started.
bool start_clan_history_upload(state::tab_state::TabState& state, bool at_opening);

// The frame step: once per run of the program, as soon as the folder and the game data are there, starts the
// history upload when the feature is on with a valid code.
void send_clan_history_at_start(app::shell::App& app);

// The section's port; `start_update_check` (none while no check can start) and `self_update_in_build` are
// asked for at each use, so an updater filled in later counts.
std::unique_ptr<ui::settings::integrations::ClanSharingPort> clan_sharing_port(
    state::tab_state::TabState& state, std::function<std::function<void()>()> start_update_check,
    std::function<bool()> self_update_in_build = {});

// Puts the clan section's body into the settings tab's bodies and the frame step into the app.
void wire_clan_sharing(app::shell::App& app, ui::settings::tab::SectionBodies& bodies);

// The clan upload, then the single-battle trajectory upload, of a parsed battle; run on the parser's thread.
std::function<void(task::replay_parser::Replay&, const data::game_data::SharedBuildData&)> clan_after_parse_port(
    const task::game_folder::BackgroundParserInput& input);

}  // namespace quillhaven::boot::wiring
