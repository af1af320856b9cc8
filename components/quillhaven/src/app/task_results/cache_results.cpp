/*
 * Applies the results of jobs on the game data cache to the tab state: finished downloads,
 * download plans, update checks and validations. Each handler reports through toasts, and what
 * lies outside the state is reached through the optional callbacks in HandlerPorts, which are
 * tested before use. The update check and the validation follow one pattern: builds with a problem
 * are listed and announced, while a clean result stores the repository tip and empties the list.
 */
#include "quillhaven/app/task_results/task_results.hpp"

#include "app/task_results/toasts.hpp"
#include "krev_core/logging.hpp"
#include "quillhaven/app/repeated_widgets/repeated_widgets.hpp"
#include "quillhaven/data/game_data/registry.hpp"

#include <spdlog/spdlog.h>

#include <utility>
#include <vector>

namespace quillhaven::app::task_results {

using Level = state::tab_state::Toast::Level;

void handle_game_data_downloaded(state::tab_state::TabState& state, HandlerFields& fields, const HandlerPorts& ports,
                                 const Result::GameDataDownloaded& downloaded) {
  // Each pair holds the build that was asked for and the one that came, which may differ. The
  // caches below are cleared for both numbers, since entries may exist under either.
  for (const auto& [requested, delivered] : downloaded.downloaded) {
    add_toast(state, Level::Success, "ui.messages.game_data_downloaded", {{"build", std::to_string(delivered)}});
    if (state.krev_data) {
      state.krev_data->forget_unavailable(delivered);
      state.krev_data->forget_unavailable(requested);
      // The build's own data is in the cache now; whatever stood in for it goes.
      (void)state.krev_data->forget_stand_in(delivered);
    }
    if (ports.forget_fire_sections_of_build) {
      ports.forget_fire_sections_of_build(delivered);
      ports.forget_fire_sections_of_build(requested);
    }
    if (delivered != requested) {
      krev_core::logging::get("quillhaven::app")
          ->debug("downloaded build {} as a fallback for requested build {}", delivered, requested);
    }
  }
  // Reasons are matched to failures by index and may be fewer: with two failures and one reason,
  // the second gets the text without a reason.
  for (std::size_t i = 0; i < downloaded.failures.size(); ++i) {
    const std::string build = std::to_string(downloaded.failures[i]);
    if (i < downloaded.failure_reasons.size()) {
      add_toast(state, Level::Error, "ui.messages.game_data_build_download_failed_because",
                {{"build", build}, {"error", downloaded.failure_reasons[i]}});
    } else {
      add_toast(state, Level::Error, "ui.messages.game_data_build_download_failed", {{"build", build}});
    }
  }
  // With failures alone there is nothing new to parse, list or reopen.
  if (downloaded.downloaded.empty()) return;
  // The replays skipped for want of these builds are parsed and indexed by the background parser, and the
  // live folder's listing, which left them out, is read again.
  std::vector<std::uint32_t> landed;
  // A request for build 100 met by build 98 adds both numbers; when they are equal the number is
  // added once.
  for (const auto& [requested, delivered] : downloaded.downloaded) {
    landed.push_back(requested);
    if (delivered != requested) landed.push_back(delivered);
  }
  if (state.parser_sender) {
    // A failed send is only logged, and the remaining steps still run.
    if (!state.parser_sender->send({state::tab_state::ParserMessage::BuildDataArrived{std::move(landed)}})) {
      krev_core::logging::get("quillhaven::app")->debug("the background parser has ended; no replay is parsed again");
    }
  }
  if (ports.relist_live_folder) ports.relist_live_folder();
  // The waiting replay is reopened once; without game data (or a loader) it is dropped.
  if (auto path = std::exchange(fields.replay_to_reopen, std::nullopt); path && ports.start_replay_load) {
    if (auto task = ports.start_replay_load(*path, state::task::ReplayLoadSource::ManualOpen)) {
      state.background_tasks.push_back(std::move(*task));
    }
  }
}

// A plan that arrives after the dialog was closed is discarded. If the callback that tells this is
// not set, the plan is passed on.
void handle_download_planned(const HandlerPorts& ports, const Result::GameDataDownloadPlanned& planned) {
  if (ports.download_plan_open && !ports.download_plan_open()) return;
  if (ports.apply_download_plan) ports.apply_download_plan(planned);
}

namespace {

// The repository tip is recorded only once the cache was found complete.
void store_repo_commit(state::tab_state::TabState& state, std::string tip) {
  // The write lock is held until the function returns and so covers the assignment below.
  auto lock = state.settings->write();
  state.settings->value().settings.game_data_repo_commit = std::move(tip);
}

}  // namespace

void handle_updates_checked(state::tab_state::TabState& state, Result::GameDataUpdatesChecked checked) {
  state.updates_check_running = false;
  if (!checked.updates.empty()) {
    // Emptied first, so the list and the count in the toast reflect this check alone and do not
    // add up over several.
    state.builds_with_updates.clear();
    for (auto& update : checked.updates)
      state.builds_with_updates.emplace_back(std::move(update.version), update.build);
    add_toast(state, Level::Info, "ui.messages.game_data_updates_available",
              {{"count", std::to_string(state.builds_with_updates.size())}});
    return;
  }
  store_repo_commit(state, std::move(checked.tip));
  state.builds_with_updates.clear();
  add_toast(state, Level::Success, "ui.messages.game_data_up_to_date");
}

void handle_game_data_validated(state::tab_state::TabState& state, Result::GameDataValidated validated) {
  state.validation_running = false;
  auto failing = repeated_widgets::builds_needing_repair(validated.builds);
  if (!failing.empty()) {
    // The count is taken before the list is moved into the state on the next line, which leaves
    // failing without its content.
    const std::string count = std::to_string(failing.size());
    state.builds_failing_validation = std::move(failing);
    add_toast(state, Level::Warning, "ui.messages.game_data_cache_invalid", {{"count", count}});
    return;
  }
  // Reached only when no build needs repair; the branch above returns without touching the stored
  // tip.
  store_repo_commit(state, std::move(validated.tip));
  state.builds_failing_validation.clear();
  add_toast(state, Level::Success, "ui.messages.game_data_cache_valid");
}

}  // namespace quillhaven::app::task_results
