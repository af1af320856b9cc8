/*
 * Keeps open replay tabs in step with changed constants, game data and language. The constants
 * ports built here call back into this code: one callback rebuilds reports in place, the other
 * returns a background task that loads the focused replay again. Rebuilding and relocalizing both
 * walk the same collected list of tabs and take each replay's lock without waiting, so a busy
 * replay is passed over. A rebuild replaces the display report, while relocalizing rewrites the
 * texts inside the existing one.
 */
#include "quillhaven/boot/wiring/open_replays.hpp"

#include "quillhaven/data/game_data/loaded_game_data.hpp"
#include "quillhaven/state/listing/workspace_tabs.hpp"
#include "quillhaven/state/workspaces/workspaces.hpp"
#include "quillhaven/task/replay_parser/display_report.hpp"
#include "quillhaven/task/replay_parser/load_replay.hpp"
#include "quillhaven/task/replay_parser/registry_session.hpp"
#include "quillhaven/task/report_rows/row_model.hpp"
#include "quillhaven/ui/inspector/report_texts/localisation.hpp"

#include "dovuzeruro/game_params/text_keys.hpp"
#include "krev_core/game_version.hpp"
#include "krev_replay_insights/battle_report/result_row.hpp"
#include "krev_replay_insights/player_build/display.hpp"

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace quillhaven::boot::wiring {

using state::tab_state::TabState;

// Gathers the main replay workspace first, then the others. Duplicates are not removed: a replay
// open in two workspaces is listed twice.
std::vector<task::replay_parser::SharedReplay> collect_replay_tabs(const TabState& state) {
  std::vector<task::replay_parser::SharedReplay> replays = state.replay_workspace.open_replays();
  for (const auto& [id, workspace] : state.workspaces) {
    for (auto& replay : workspace.open_replays()) replays.push_back(std::move(replay));
  }
  // Callers dereference each entry without a check, so null ones must be gone before the list is
  // returned.
  std::erase(replays, nullptr);
  return replays;
}

void invalidate_replay_tab_results(TabState& state) {
  if (!state.krev_data) return;
  bool debug_mode = false;
  {
    // The settings lock covers just the copy of the flag and is released before any report is
    // built.
    auto lock = state.settings->read();
    debug_mode = state.settings->value().settings.debug_mode;
  }
  const task::replay_parser::RegistryReportSession session(*state.krev_data, state.personal_rating_data, debug_mode);
  for (const auto& replay : collect_replay_tabs(state)) {
    // The GUI never waits for a parse; the parse that holds the replay builds its report anew.
    std::unique_lock lock(replay->lock, std::try_to_lock);
    // Ownership is tested first, since battle_report may be read only while the lock is held. A
    // replay without a battle report has nothing to rebuild.
    if (!lock.owns_lock() || !replay->battle_report) continue;
    const auto version = krev_core::GameVersion::try_from_client_exe(replay->file.meta.clientVersionFromExe);
    // Only a loaded build was rebuilt; the others' reports stand, and no build is loaded from here.
    if (!version || !state.krev_data->cached_build(version->build)) continue;
    // The old display report is dropped and the new one built under the same exclusive lock, so no
    // other holder of the lock sees the gap between them.
    replay->display_report.reset();
    replay->build_report(session);
  }
}

// Picks the workspace, then its focused tab, and starts a load with the current game data. Without
// a focused tab or loaded data there is no task.
std::optional<state::task::BackgroundTask> reload_focused_replay(TabState& state) {
  state::replay_workspace::ReplayWorkspace* workspace = nullptr;
  // Id 0 stands for the main replay workspace and is not looked up. If the active id is 7 and no
  // workspace 7 is found, the pointer stays null and the main workspace is used as well.
  if (state.active_workspace != state::task::WorkspaceId{0})
    workspace = state::workspaces::find_workspace(state, state.active_workspace);
  if (workspace == nullptr) workspace = &state.replay_workspace;
  auto replay = state::listing::focused_workspace_tab(workspace->dock);
  if (!replay) return std::nullopt;
  auto snapshot = data::game_data::loaded_game_data(state);
  if (!snapshot) return std::nullopt;
  return task::replay_parser::load_replay_in_background(*snapshot, std::move(replay),
                                                        state::task::ReplayLoadSource::Reload);
}

data::versioned_constants::ConstantsPorts program_constants_ports(TabState& state) {
  auto ports = data::versioned_constants::default_constants_ports();
  // Both callbacks keep a plain pointer to the state, so the state must outlive the ports and
  // every copy of them.
  ports.invalidate_replay_tab_results = [state = &state] { invalidate_replay_tab_results(*state); };
  ports.reload_focused_replay = [state = &state] { return reload_focused_replay(*state); };
  return ports;
}

namespace {

namespace gp = dovuzeruro::game_params;

// The per-record results and the row's skills, achievements and ribbons, which the row model keeps.
ui::inspector::report_texts::RelocalizeSteps relocalize_steps() {
  ui::inspector::report_texts::RelocalizeSteps steps;
  steps.results = [](task::replay_parser::PlayerResultRow& record, const krev_battle_world::SharedPlayer& player,
                     const gp::GameMetadataProvider& params, const krev_core::GameVersion& version) {
    // A record without a player keeps the texts it has.
    if (player) krev_replay_insights::battle_report::refresh_player_row_texts(record, *player, params, version);
  };
  steps.row_extras = [](task::replay_parser::PlayerRow& row, const gp::GameMetadataProvider& params,
                        const krev_core::GameVersion& version) {
    // Skills are resolved again only for rows that already have a build; a row without one does
    // not gain it here.
    if (row.player && row.build)
      row.build = krev_replay_insights::player_build::resolve_captain_skills(*row.player, params, version);
    // This follows the build update above, so the remarks are refreshed on a row that already
    // holds the newly resolved skills.
    task::report_rows::refresh_skill_remarks(row);
    for (auto& entry : row.achievements) {
      // Title and description are looked up separately, and a missing translation leaves the old
      // text standing instead of blanking it.
      if (auto title = gp::translate_achievement(entry.achievement_key, params)) entry.title = std::move(*title);
      if (auto text = gp::translate_achievement_description(entry.achievement_key, params)) {
        entry.description = std::move(*text);
      }
    }
    // Here one lookup yields both texts, so title and description change together or not at all.
    for (auto& [key, ribbon] : row.ribbons) {
      if (auto texts = gp::translate_ribbon(key, params)) {
        ribbon.texts.title = std::move(texts->title);
        ribbon.texts.description = std::move(texts->description);
      }
    }
  };
  return steps;
}

}  // namespace

// The steps are built once and serve every replay. Both reports must exist: the display report is
// the one edited, and a replay without it is skipped.
void relocalize_open_reports(TabState& state) {
  const auto steps = relocalize_steps();
  for (const auto& replay : collect_replay_tabs(state)) {
    std::unique_lock lock(replay->lock, std::try_to_lock);
    if (!lock.owns_lock() || !replay->battle_report || !replay->display_report) continue;
    ui::inspector::report_texts::relocalize_report(*replay->display_report, steps);
  }
}

}  // namespace quillhaven::boot::wiring
