/*
 * Parses a list of replay files on a background thread and records the battle of each in a shared
 * player tracker. The start function creates the result channel, moves its inputs into the thread
 * and returns a task that holds the receiving end. The thread takes the files one at a time: open,
 * resolve the game build, parse, record. A file that fails at one of these steps is skipped, so
 * one bad replay does not end the run, and the completion result goes out after the last file.
 */
#include "quillhaven/task/indexing/player_inspector.hpp"

#include "krev_core/logging.hpp"
#include "quillhaven/state/task/result_guard.hpp"
#include "quillhaven/task/indexing/tracker.hpp"
#include "quillhaven/util/threads/thread.hpp"

#include <spdlog/spdlog.h>

#include <shared_mutex>
#include <string>
#include <utility>

namespace quillhaven::task::indexing {

namespace fs = std::filesystem;

namespace {
constexpr const char* kLogTarget = "quillhaven::task::replays";
}

ParseReplay default_parse() {
  return [](const replay_parser::Replay& replay, std::string_view build_text) { return replay.parse(build_text); };
}

void player_inspector_thread(std::vector<fs::path> replays, data::game_data::GameDataRegistry registry,
                             std::shared_ptr<quillhaven_viewmodel::player_tracker::SharedPlayerTracker> tracker,
                             const util::ui_channel::UiSender<state::task::BackgroundTaskOutcome>& sender,
                             const ParseReplay& parse) {
  state::task::ResultGuard guard(sender, "populating the player inspector");
  const auto log = krev_core::logging::get(kLogTarget);
  for (const fs::path& path : replays) {
    auto file = krev_replays::ReplayFile::from_file(path);
    if (!file) {
      log->warn("error attempting to open replay for replay inspector: {}", file.error().to_string());
      continue;
    }
    auto version = krev_core::GameVersion::from_client_exe(file->meta.clientVersionFromExe);
    if (!version) {
      log->warn("error attempting to read the client version of replay {} for replay inspector: {}", path.string(),
                krev_core::to_string(version.error()));
      continue;
    }
    auto build = registry.resolve(*version);
    if (!build) {
      log->warn("Skipping replay {}: no data for build {}", path.string(),
                version->build == 0 ? std::string("unknown") : std::to_string(version->build));
      continue;
    }
    // Handles are copied under the shared lock and used after it is released, so a writer to this
    // build does not wait for a whole parse.
    std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider> metadata;
    std::shared_ptr<const dovuzeruro::rpc::GameConstants> constants;
    std::uint32_t build_number = 0;
    {
      std::shared_lock lock((*build)->lock);
      metadata = (*build)->data.game_metadata;
      constants = (*build)->data.constants;
      build_number = (*build)->data.build;
    }
    // Gives up this thread's hold on the build before the long parse. The lock scope must have
    // ended by now, because the mutex lives inside the build.
    build->reset();
    // A build can resolve and still have no metadata; such a replay is passed over without a log
    // line.
    if (!metadata) continue;
    replay_parser::Replay replay(std::move(*file), path, std::move(metadata), std::move(constants));
    auto parsed = parse(replay, std::to_string(build_number));
    if (!parsed) {
      log->warn("error attempting to parse replay for replay inspector: {}", parsed.error().to_string());
      continue;
    }
    // The parse result goes into the replay first, since record_battle is handed nothing but the
    // replay.
    replay.store_parse(std::move(*parsed));
    if (tracker) record_battle(*tracker, replay);
  }
  // Sent even when the list was empty or no file could be parsed, so it does not say how many
  // battles were recorded.
  guard.send(
      state::task::BackgroundTaskResult{state::task::BackgroundTaskResult::PopulatePlayerInspectorFromReplays{}});
}

state::task::BackgroundTask start_populating_player_inspector(
    std::vector<fs::path> replays, data::game_data::GameDataRegistry registry,
    std::shared_ptr<quillhaven_viewmodel::player_tracker::SharedPlayerTracker> tracker, ParseReplay parse) {
  krev_core::logging::get(kLogTarget)->info("start_populating_player_inspector replay_count={}", replays.size());
  auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  // The lambda is mutable so that its captures can be moved on. The sender and the parse function
  // are passed by reference and live in the closure for as long as the thread function runs.
  util::threads::spawn_named_thread(
      "player-inspector", [replays = std::move(replays), registry = std::move(registry), tracker = std::move(tracker),
                           sender = std::move(sender), parse = std::move(parse)]() mutable {
        player_inspector_thread(std::move(replays), std::move(registry), std::move(tracker), sender, parse);
      });
  return state::task::BackgroundTask{
      state::task::BackgroundTaskKind{state::task::BackgroundTaskKind::PopulatingPlayerInspector{}},
      std::move(receiver)};
}

}  // namespace quillhaven::task::indexing
