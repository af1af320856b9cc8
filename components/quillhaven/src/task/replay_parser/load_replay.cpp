/*
 * Loads a replay on a named background thread and hands the result back through a channel inside a
 * background task. The job either opens a file by path or takes an open replay and binds it again
 * to the snapshot's build data, then both ways parse it and build its report. The replay's lock
 * and the build's lock are taken one after the other here, never nested, because the report build
 * takes both itself.
 */
#include "quillhaven/task/replay_parser/load_replay.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/rpc/constants.hpp"
#include "krev_core/game_version.hpp"
#include "quillhaven/data/game_data/replay.hpp"
#include "quillhaven/task/replay_parser/open_replay.hpp"
#include "quillhaven/task/replay_parser/registry_session.hpp"
#include "quillhaven/util/threads/thread.hpp"

#include <fmt/format.h>

#include <mutex>
#include <shared_mutex>
#include <string>

namespace quillhaven::task::replay_parser {
namespace {

// An open replay bound again to the snapshot's data of its build, which a new game folder may have replaced.
std::expected<data::game_data::SharedBuildData, krev_core::ErrorReport> rebind(
    const data::game_data::GameDataRegistry& registry, Replay& replay) {
  // The version text and path are copied under the replay's lock, so the registry lookup below
  // runs without holding it.
  std::string text;
  std::optional<std::filesystem::path> path;
  {
    std::shared_lock lock(replay.lock);
    text = replay.file.meta.clientVersionFromExe;
    path = replay.path;
  }
  const auto version = krev_core::GameVersion::try_from_client_exe(text);
  if (!version) {
    return std::unexpected(
        krev_core::ErrorReport(fmt::format("replay reports an unreadable client version {:?}", text)));
  }
  auto build = registry.resolve(*version);
  if (!build) return std::unexpected(data::game_data::replay_build_unavailable_error(*version, std::move(path)));
  // Shared pointers keep the metadata and constants alive after the build's lock is released.
  std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider> metadata;
  std::shared_ptr<const dovuzeruro::rpc::GameConstants> constants;
  {
    std::shared_lock build_lock((*build)->lock);
    metadata = (*build)->data.game_metadata;
    constants = (*build)->data.constants;
  }
  // The build's lock is released first: the report build takes the replay's lock before the build's.
  if (metadata) {
    // Both fields are replaced under one exclusive lock, so a reader does not see metadata of one
    // build with constants of another. If the build has no metadata, the replay keeps what it had.
    std::unique_lock lock(replay.lock);
    replay.game_metadata = std::move(metadata);
    replay.battle_constants = std::move(constants);
  }
  return std::move(*build);
}

// Runs on the load thread. Each failure returns early as the outcome's error. The retry settings
// matter only for a path, and start_clean only for a replay that is already open.
state::task::BackgroundTaskOutcome load_replay_job(const data::game_data::LoadedGameData& snapshot,
                                                   ReplayLoadInput input, state::task::ReplayLoadSource source,
                                                   ReplayReadRetry retry, bool start_clean) {
  SharedReplay replay;
  data::game_data::SharedBuildData build;
  if (auto* path = std::get_if<std::filesystem::path>(&input)) {
    auto opened = open_replay_retrying(snapshot.krev_data, *path, retry.attempts, retry.pause);
    if (!opened) return std::unexpected(std::move(opened.error()));
    replay = std::move(opened->first);
    build = std::move(opened->second);
  } else {
    replay = std::get<SharedReplay>(std::move(input));
    if (start_clean) {
      // The lock must end with this block, because rebind locks the same replay again and would
      // otherwise wait for its own thread.
      std::unique_lock lock(replay->lock);
      replay->clear_parse();
    }
    auto bound = rebind(snapshot.krev_data, *replay);
    if (!bound) return std::unexpected(std::move(bound.error()));
    build = std::move(*bound);
  }

  // The number is copied so that the build's lock is free again before the report is built.
  std::uint32_t build_number = 0;
  {
    std::shared_lock lock(build->lock);
    build_number = build->data.build;
  }
  const RegistryReportSession session(snapshot.krev_data, snapshot.personal_rating_data, snapshot.debug_mode);
  if (auto parsed = parse_and_build_report(*replay, std::to_string(build_number), session); !parsed) {
    return std::unexpected(std::move(parsed.error()));
  }
  // The replay is handed over only after its report was built, together with the source that asked
  // for the load.
  return state::task::BackgroundTaskResult{state::task::BackgroundTaskResult::ReplayLoaded{std::move(replay), source}};
}

}  // namespace

// Automatic loads and session statistics use the default retry settings. Other sources get a
// single attempt with no pause, so a failure is reported at once.
ReplayReadRetry read_retry_for(state::task::ReplayLoadSource source) {
  using Source = state::task::ReplayLoadSource;
  if (source == Source::AutoLoad || source == Source::SessionStatsOnly) return {};
  return ReplayReadRetry{1, std::chrono::milliseconds(0)};
}

namespace {

// Sets up the channel, gives the sender to the thread and returns the task with the receiver. It
// does not wait for the load.
state::task::BackgroundTask spawn_load_thread(data::game_data::LoadedGameData snapshot, ReplayLoadInput input,
                                              state::task::ReplayLoadSource source, ReplayReadRetry retry,
                                              bool start_clean) {
  auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  // The thread owns everything it uses. The lambda is mutable because the input is moved out of
  // its capture. The result of the send is dropped on purpose, as the load has nothing left to do
  // if nobody receives it.
  util::threads::spawn_named_thread("load-replay", [snapshot = std::move(snapshot), input = std::move(input), source,
                                                    retry, start_clean, sender = std::move(sender)]() mutable {
    (void)sender.send(load_replay_job(snapshot, std::move(input), source, retry, start_clean));
  });
  return state::task::BackgroundTask{state::task::BackgroundTaskKind{state::task::BackgroundTaskKind::LoadingReplay{}},
                                     std::move(receiver)};
}

}  // namespace

// A retry passed by the caller takes precedence over the one for the source. An open replay given
// here keeps its earlier parse, since start_clean is false.
state::task::BackgroundTask spawn_load_replay_thread(data::game_data::LoadedGameData snapshot, ReplayLoadInput input,
                                                     state::task::ReplayLoadSource source,
                                                     std::optional<ReplayReadRetry> chosen) {
  const ReplayReadRetry retry = chosen.value_or(read_retry_for(source));
  return spawn_load_thread(std::move(snapshot), std::move(input), source, retry, false);
}

// Takes a replay that is already open and copies the snapshot, because the thread may outlast the
// caller's one. With start_clean, the earlier parse is cleared on the load thread, not in this
// call.
state::task::BackgroundTask load_replay_in_background(const data::game_data::LoadedGameData& snapshot,
                                                      SharedReplay replay, state::task::ReplayLoadSource source,
                                                      bool start_clean) {
  return spawn_load_thread(snapshot, ReplayLoadInput{std::move(replay)}, source, read_retry_for(source), start_clean);
}

}  // namespace quillhaven::task::replay_parser
