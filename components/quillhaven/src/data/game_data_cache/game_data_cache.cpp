#include "quillhaven/data/game_data_cache/game_data_cache.hpp"

#include "krev_core/logging.hpp"
#include "krev_replay_insights/fire_chance/sections.hpp"
#include "quillhaven/util/threads/thread.hpp"
#include "quillhaven_config/paths.hpp"

#include <spdlog/spdlog.h>

#include <chrono>
#include <utility>

namespace quillhaven::data::game_data_cache {

namespace {

void download_list(state::tab_state::TabState& state, const CacheJobs& jobs,
                   std::vector<std::pair<std::string, std::uint32_t>> state::tab_state::TabState::*list) {
  auto folder = game_data_cache_folder(state, jobs.env);
  if (!folder) return;
  if (!state.runtime) {
    krev_core::logging::get("quillhaven::tab_state")
        ->warn("game data cannot be downloaded because the async runtime is not available");
    return;
  }
  std::vector<krev_core::GameVersion> versions;
  for (const auto& [text, build] : std::exchange(state.*list, {})) {
    if (auto version = cache_entry_version(text, build)) versions.push_back(*version);
  }
  if (versions.empty()) return;
  state.background_tasks.push_back(jobs.start_download(GameDataDownloadRequest{std::move(versions),
                                                                               std::move(*folder),
                                                                               state.runtime,
                                                                               true,
                                                                               {},
                                                                               state.gui_context,
                                                                               state.data_repository_override,
                                                                               state.proxy}));
}

}  // namespace

std::optional<std::filesystem::path> game_data_cache_folder(const state::tab_state::TabState& state,
                                                            const qh_platform::EnvLookup& env) {
  std::string configured;
  {
    auto lock = state.settings->read();
    configured = state.settings->value().settings.game_data_cache_dir;
  }
  return quillhaven_config::resolve_game_data_dir(configured, env);
}

void check_game_data_updates(state::tab_state::TabState& state, const CacheJobs& jobs) {
  if (state.updates_check_running) return;
  auto folder = game_data_cache_folder(state, jobs.env);
  if (!folder) return;
  std::optional<std::string> commit;
  {
    auto lock = state.settings->read();
    commit = state.settings->value().settings.game_data_repo_commit;
  }
  state.updates_check_running = true;
  auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  util::threads::spawn_named_thread(
      "check-game-data-updates",
      [job = jobs.check_updates, folder = std::move(*folder), commit = std::move(commit),
       repository = state.data_repository_override, proxy = state.proxy, sender = std::move(sender)]() mutable {
        job(std::move(folder), std::move(commit), std::move(repository), std::move(proxy), std::move(sender));
      });
  state.background_tasks.push_back(
      state::task::BackgroundTask{{state::task::BackgroundTaskKind::CheckingGameDataUpdates{}}, std::move(receiver)});
}

void validate_game_data(state::tab_state::TabState& state, const CacheJobs& jobs) {
  if (state.validation_running) return;
  auto folder = game_data_cache_folder(state, jobs.env);
  if (!folder) return;
  state.validation_running = true;
  auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  state::task::ProgressReceiver progress_receiver(
      std::make_shared<util::ui_channel::UiQueue<state::task::ProgressPair>>());
  ProgressSender progress(progress_receiver.queue(), state.gui_context, std::chrono::milliseconds(100));
  util::threads::spawn_named_thread(
      "validate-game-data",
      [job = jobs.validate, folder = std::move(*folder), repository = state.data_repository_override,
       proxy = state.proxy, progress = std::move(progress), sender = std::move(sender)]() mutable {
        job(std::move(folder), std::move(repository), std::move(proxy), std::move(progress), std::move(sender));
      });
  state.background_tasks.push_back(state::task::BackgroundTask{
      {state::task::BackgroundTaskKind::ValidatingGameData{std::nullopt, std::move(progress_receiver)}},
      std::move(receiver)});
}

void update_cached_builds(state::tab_state::TabState& state, const CacheJobs& jobs) {
  download_list(state, jobs, &state::tab_state::TabState::builds_with_updates);
}

void repair_cached_builds(state::tab_state::TabState& state, const CacheJobs& jobs) {
  download_list(state, jobs, &state::tab_state::TabState::builds_failing_validation);
}

void set_game_data_cache_dir(state::tab_state::TabState& state, std::string folder) {
  {
    auto lock = state.settings->write();
    state.settings->value().settings.game_data_cache_dir = std::move(folder);
  }
  state.game_data_cache_summary.reset();
  krev_replay_insights::fire_chance::clear_fire_section_caches();
}

}  // namespace quillhaven::data::game_data_cache
