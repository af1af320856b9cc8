/*
 * Reads a replay file and pairs it with the game data of the client version named in its metadata,
 * giving a shared replay that is ready to be parsed. Both ways of opening end in
 * resolve_for_replay, which looks up the version, the build and the build's metadata in that order
 * and stops at the first one missing. The retrying form reads again while the failure says that
 * the file may still be growing. No packet is parsed at this stage.
 */
#include "quillhaven/task/replay_parser/open_replay.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/rpc/constants.hpp"
#include "krev_core/game_version.hpp"
#include "krev_core/logging.hpp"
#include "quillhaven/data/game_data/replay.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>

namespace quillhaven::task::replay_parser {

std::expected<std::pair<SharedReplay, data::game_data::SharedBuildData>, krev_core::ErrorReport> resolve_for_replay(
    const data::game_data::GameDataRegistry& registry, krev_replays::ReplayFile file, std::filesystem::path path) {
  const std::string& text = file.meta.clientVersionFromExe;
  const auto version = krev_core::GameVersion::try_from_client_exe(text);
  if (!version) {
    return std::unexpected(krev_core::ErrorReport(fmt::format("replay reports an unreadable client version {:?}", text))
                               .context("path: " + path.string()));
  }
  auto build = registry.resolve(*version);
  // The path is moved away on this failing return alone, so it is still whole when the replay is
  // constructed below.
  if (!build) return std::unexpected(data::game_data::replay_build_unavailable_error(*version, std::move(path)));

  std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider> metadata;
  std::shared_ptr<const dovuzeruro::rpc::GameConstants> constants;
  {
    // The lock covers just the copying of the two pointers. The copies keep the metadata and
    // constants alive after it is released, whatever the build points to later.
    std::shared_lock lock((*build)->lock);
    metadata = (*build)->data.game_metadata;
    constants = (*build)->data.constants;
  }
  // Missing metadata is an error here, while missing constants are passed on as null.
  // Replay::parse insists on the constants when it has to merge several perspectives.
  if (!metadata) {
    return std::unexpected(krev_core::ErrorReport(
        fmt::format("game metadata unavailable for version {}.{}.{}", version->major, version->minor, version->patch)));
  }
  auto replay = std::make_shared<Replay>(std::move(file), std::move(path), std::move(metadata), std::move(constants));
  return std::pair{std::move(replay), std::move(*build)};
}

std::expected<std::pair<SharedReplay, data::game_data::SharedBuildData>, krev_core::ErrorReport> open_replay(
    const data::game_data::GameDataRegistry& registry, const std::filesystem::path& path) {
  auto file = krev_replays::ReplayFile::from_file(path);
  if (!file) return std::unexpected(std::move(file.error()));
  return resolve_for_replay(registry, std::move(*file), path);
}

std::expected<std::pair<SharedReplay, data::game_data::SharedBuildData>, krev_core::ErrorReport> open_replay_retrying(
    const data::game_data::GameDataRegistry& registry, const std::filesystem::path& path, int attempts,
    std::chrono::milliseconds pause) {
  auto logger = krev_core::logging::get("quillhaven::ui::replay_parser");
  // Empty until a read has failed, so the size comparison below cannot match on the first attempt.
  std::optional<std::uint64_t> last_size;
  for (int attempt = 1;; ++attempt) {
    auto file = krev_replays::ReplayFile::from_file(path);
    // A successful read leaves the loop for good: a version or build that cannot be resolved is
    // returned at once and not tried again.
    if (file) return resolve_for_replay(registry, std::move(*file), path);
    // A foreign, damaged or missing file reads the same the next time.
    const auto* fault = file.error().find<krev_replays::FileFault>();
    if (fault == nullptr || !fault->may_still_be_written()) return std::unexpected(std::move(file.error()));
    // Nothing was written to it during the pause: a file cut short for good, answered as a single read is.
    if (last_size == fault->size) return std::unexpected(std::move(file.error()));
    // Remembered for the next round. With failed reads at sizes 100, 250 and 250, the second
    // continues because the file grew and the third gives up.
    last_size = fault->size;
    // Tested after the failed read and before the pause, so there is no sleep after the last
    // attempt. An attempts value of 1 or less still gives one read.
    if (attempt >= attempts) {
      logger->error("failed to read replay after {} attempts: {}", attempts, file.error().to_string());
      return std::unexpected(std::move(file.error()).context(fmt::format("gave up after {} attempts", attempts)));
    }
    logger->warn("replay not ready (attempt {}/{}), retrying: {}", attempt, attempts, file.error().to_string());
    std::this_thread::sleep_for(pause);
  }
}

}  // namespace quillhaven::task::replay_parser
