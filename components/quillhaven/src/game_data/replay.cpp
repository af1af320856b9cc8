/*
 * Opens replays, matches each to the game data of its build and turns its packets into a battle
 * report. A background load takes either a path, which is opened with retries, or a replay already
 * in memory; both then resolve the build, copy its metadata into the replay, parse and store the
 * report. The replay and the build data are shared between threads, each with its own lock, and
 * locks are held only around the steps that touch them. Errors travel back as the task's outcome.
 */
#include "quillhaven/game_data/replay.hpp"

#include "krev_battle_world/battle_world.hpp"
#include "krev_core/logging.hpp"
#include "quillhaven/error/quillhaven_error.hpp"
#include "quillhaven/util/thread.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <thread>

namespace quillhaven::game_data {
namespace {

constexpr std::string_view kTarget = "quillhaven::data::krev_data";

std::string version_text(const krev_core::GameVersion& version) {
  return fmt::format("{}.{}.{}", version.major, version.minor, version.patch);
}

std::string path_attachment(const std::filesystem::path& path) { return "path: " + path.string(); }

krev_core::ErrorReport unreadable_version(std::string_view text) {
  return krev_core::ErrorReport(fmt::format("replay reports an unreadable client version {}", text));
}

// Resolves, parses and reports one replay; the body of "load-replay".
task::BackgroundTaskOutcome load_replay_job(const tab_state::LoadedGameData& snapshot, ReplayLoadInput input,
                                            task::ReplayLoadSource source) {
  SharedReplay replay;
  // A path is opened and resolved here, while a replay already in memory is used as it is. Both
  // cases then share the steps below.
  if (auto* path = std::get_if<std::filesystem::path>(&input)) {
    auto opened = open_replay_retrying(snapshot.krev_data, *path);
    if (!opened) return std::unexpected(std::move(opened.error()));
    // Only the replay is kept from the pair; the build is resolved again below, the same way for
    // both kinds of input.
    replay = std::move(opened->first);
  } else {
    replay = std::get<SharedReplay>(std::move(input));
  }

  std::string client_version;
  {
    // The version is copied out so that the lock is released before the registry is asked.
    std::shared_lock lock(replay->lock);
    client_version = replay->file.meta.clientVersionFromExe;
  }
  const auto version = krev_core::GameVersion::try_from_client_exe(client_version);
  if (!version) return std::unexpected(unreadable_version(client_version));
  const auto build = snapshot.krev_data.resolve(*version);
  if (!build) {
    krev_core::logging::get(kTarget)->error("Failed to load game data for version {}", version_text(*version));
    std::optional<std::filesystem::path> replay_path;
    {
      // The path is also copied under the lock, since building the error needs it after the lock
      // is gone.
      std::shared_lock lock(replay->lock);
      replay_path = replay->path;
    }
    return std::unexpected(replay_build_unavailable_error(*version, std::move(replay_path)));
  }

  std::uint32_t build_number = 0;
  {
    // The build's lock is taken first and the replay's inside it. Code that needs both should keep
    // this order, as the reverse could deadlock.
    std::shared_lock build_lock((*build)->lock);
    // A build without metadata leaves the replay's present metadata and constants alone. If the
    // replay has none either, parse_replay returns the error.
    if ((*build)->data.game_metadata) {
      std::unique_lock replay_lock(replay->lock);
      replay->game_metadata = (*build)->data.game_metadata;
      replay->constants = (*build)->data.constants;
    }
    build_number = (*build)->data.build;
  }

  std::expected<std::shared_ptr<const krev_battle_world::report::BattleReport>, krev_core::ErrorReport> parsed;
  {
    // Parsing only reads the replay, so a shared lock lets other readers go on during this long
    // step. The exclusive lock is taken later, just to store the result.
    std::shared_lock lock(replay->lock);
    parsed = parse_replay(*replay, std::to_string(build_number));
  }
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  {
    // The report and the status change under one exclusive lock, so no reader that takes the lock
    // sees one without the other. A failed parse returns earlier and leaves the old report in
    // place.
    std::unique_lock lock(replay->lock);
    replay->battle_report = std::move(*parsed);
    replay->parse_status = 0;
  }
  return task::BackgroundTaskResult{task::BackgroundTaskResult::ReplayLoaded{std::move(replay), source}};
}

}  // namespace

krev_core::ErrorReport replay_build_unavailable_error(const krev_core::GameVersion& version,
                                                      std::optional<std::filesystem::path> path) {
  const std::string text = version_text(version);
  // Build 0 means that the version text gave no build, so advice to install a matching client
  // would not help; this case gets its own message.
  if (version.build == 0) {
    return krev_core::ErrorReport(
        fmt::format("replay reports version {} with no build number, so its game data cannot be resolved", text));
  }
  error::QuillhavenError error(
      error::quillhaven_errors::ReplayBuildUnavailable{version.build, text, path.value_or(std::filesystem::path{})});
  // The text must be taken before error is moved on the next line, as the order in which arguments
  // are evaluated is not fixed.
  std::string message = error.to_string();
  return krev_core::ErrorReport::from(std::move(error), std::move(message))
      .context("try installing the matching game client version");
}

std::expected<std::pair<SharedReplay, SharedBuildData>, krev_core::ErrorReport> resolve_for_replay(
    const task::GameDataRegistry& registry, krev_replays::ReplayFile file, std::filesystem::path path) {
  const auto version = krev_core::GameVersion::try_from_client_exe(file.meta.clientVersionFromExe);
  if (!version)
    return std::unexpected(unreadable_version(file.meta.clientVersionFromExe).context(path_attachment(path)));
  auto build = registry.resolve(*version);
  // The path is moved only on this returning branch, so it is still whole for the LoadedReplay
  // below.
  if (!build) return std::unexpected(replay_build_unavailable_error(*version, std::move(path)));

  auto replay = std::make_shared<task::LoadedReplay>(std::move(file), std::move(path));
  {
    std::shared_lock lock((*build)->lock);
    // Stricter than load_replay_job: a replay opened from a file is not returned without metadata.
    if (!(*build)->data.game_metadata) {
      return std::unexpected(
          krev_core::ErrorReport(fmt::format("game metadata unavailable for version {}", version_text(*version))));
    }
    // Only the build's lock is needed, because no other thread knows the new replay yet.
    replay->game_metadata = (*build)->data.game_metadata;
    replay->constants = (*build)->data.constants;
  }
  return std::pair{std::move(replay), std::move(*build)};
}

std::expected<std::pair<SharedReplay, SharedBuildData>, krev_core::ErrorReport> open_replay(
    const task::GameDataRegistry& registry, const std::filesystem::path& path) {
  // A single attempt, for callers that do not want to wait; the path is attached to a read error.
  auto file = krev_replays::ReplayFile::from_file(path);
  if (!file) return std::unexpected(std::move(file.error()).context(path_attachment(path)));
  return resolve_for_replay(registry, std::move(*file), path);
}

std::expected<std::pair<SharedReplay, SharedBuildData>, krev_core::ErrorReport> open_replay_retrying(
    const task::GameDataRegistry& registry, const std::filesystem::path& path, int attempts,
    std::chrono::milliseconds pause) {
  auto logger = krev_core::logging::get(kTarget);
  // Has no end condition of its own: each pass returns a replay, gives up, or sleeps and tries
  // again.
  for (int attempt = 1;; ++attempt) {
    auto file = krev_replays::ReplayFile::from_file(path);
    // Only reading is retried. Once the file has been read, a version or build that cannot be
    // resolved is returned at once, as waiting would not change it.
    if (file) return resolve_for_replay(registry, std::move(*file), path);
    auto error = std::move(file.error()).context(path_attachment(path));
    // The last failed attempt returns without a pause, so 3 attempts mean at most 2 pauses. With
    // attempts at 1 or less there is still one try.
    if (attempt >= attempts) {
      logger->error("failed to read replay after {} attempts: {}", attempts, error.to_string());
      return std::unexpected(std::move(error).context(fmt::format("gave up after {} attempts", attempts)));
    }
    logger->warn("replay not ready (attempt {}/{}), retrying: {}", attempt, attempts, error.to_string());
    // Blocks the calling thread for the whole pause; load_replay_job runs this on its own thread.
    std::this_thread::sleep_for(pause);
  }
}

// Takes no lock itself, so a caller sharing the replay must hold at least a shared lock, as
// load_replay_job does.
std::expected<std::shared_ptr<const krev_battle_world::report::BattleReport>, krev_core::ErrorReport> parse_replay(
    const task::LoadedReplay& replay, std::string_view build_text) {
  const auto version = krev_core::GameVersion::try_from_client_exe(replay.file.meta.clientVersionFromExe);
  if (!version) return std::unexpected(unreadable_version(replay.file.meta.clientVersionFromExe));
  // Guards against reading the packets with another build's definitions. The builds are compared
  // as decimal text, so \"0123\" would not match 123.
  if (std::to_string(version->build) != build_text) {
    return std::unexpected(krev_core::ErrorReport(
        fmt::format("replay build {} does not match the game data of build {}", version->build, build_text)));
  }
  // Must be tested before the world is created, which dereferences the metadata.
  if (!replay.game_metadata) return std::unexpected(krev_core::ErrorReport("the replay has no game data"));
  auto world = krev_battle_world::BattleWorld::create(replay.file.meta, *replay.game_metadata, replay.constants.get());
  if (!world) return std::unexpected(krev_core::ErrorReport(world.error().to_string()));
  // An error from the stream is logged at debug level and does not end the function, so a report
  // is still built from the packets applied so far.
  if (auto applied = world->process_stream(replay.game_metadata->entity_specs(), replay.file.packet_data); !applied) {
    // What came before the unreadable packet stays applied, as for a replay cut off by the game.
    krev_core::logging::get(kTarget)->debug("replay stream stopped after {} packets: {}", applied.error().applied,
                                            applied.error().error.to_string());
  }
  auto report = krev_battle_world::report::BattleReport::from_world(*world);
  if (!report) return std::unexpected(krev_core::ErrorReport(report.error().to_string()));
  return std::make_shared<const krev_battle_world::report::BattleReport>(std::move(*report));
}

// Returns at once with the receiving end; the outcome, whether a report or an error, arrives there
// when the thread is done. The snapshot is taken by value so that the thread has its own.
task::BackgroundTask spawn_load_replay_thread(tab_state::LoadedGameData snapshot, ReplayLoadInput input,
                                              task::ReplayLoadSource source) {
  auto [sender, receiver] = ui_channel::ui_channel<task::BackgroundTaskOutcome>();
  util::spawn_named_thread("load-replay", [snapshot = std::move(snapshot), input = std::move(input), source,
                                           sender = std::move(sender)]() mutable {
    (void)sender.send(load_replay_job(snapshot, std::move(input), source));
  });
  return task::BackgroundTask{task::BackgroundTaskKind{task::BackgroundTaskKind::LoadingReplay{}}, std::move(receiver)};
}

task::BackgroundTask load_replay_in_background(const tab_state::LoadedGameData& snapshot, SharedReplay replay,
                                               task::ReplayLoadSource source) {
  // Passes the replay as the in-memory kind of input, so no file is read and no retry takes place.
  return spawn_load_replay_thread(snapshot, ReplayLoadInput{std::move(replay)}, source);
}

}  // namespace quillhaven::game_data
