/*
 * Reads a match's tempArenaInfo.json and announces that match to the rest of the program. The
 * metadata goes first to the record_live_arena service, then the start time opens the tracker's
 * live-match record, and last a LiveMatchStarted message goes to the parser. A file that cannot be
 * read or parsed ends all of this with one warning, before any state changes.
 */
#include "krev_core/file_bytes.hpp"
#include "krev_core/logging.hpp"
#include "krev_replay_insights/replay_time/replay_time.hpp"
#include "quillhaven/task/game_folder/game_folder.hpp"

#include <spdlog/spdlog.h>

namespace quillhaven::task::game_folder {
namespace {

std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport> read_whole_file(const std::filesystem::path& path) {
  auto contents = krev_core::read_file_contents(path);
  if (!contents) return std::unexpected(krev_core::ErrorReport(contents.error().message()));
  return std::vector<std::uint8_t>(contents->begin(), contents->end());
}

std::expected<krev_replays::ReplayFile, krev_core::ErrorReport> read_arena_info(const std::filesystem::path& path) {
  auto bytes = read_whole_file(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()).context("failed to read tempArenaInfo.json"));
  // The second part is passed empty, since the caller reads nothing but the metadata.
  auto file = krev_replays::ReplayFile::from_parts(std::move(*bytes), {});
  if (!file) {
    return std::unexpected(
        krev_core::ErrorReport(file.error().to_string()).context("failed to parse tempArenaInfo.json"));
  }
  return std::move(*file);
}

}  // namespace

void apply_live_arena_info(state::tab_state::TabState& state, const std::filesystem::path& path,
                           const FolderServices& services) {
  auto file = read_arena_info(path);
  if (!file) {
    auto error = std::move(file.error()).context("path: " + path.string());
    krev_core::logging::get("quillhaven::tab_state")->warn("live arena info update skipped: {}", error.to_string());
    return;
  }
  if (services.record_live_arena) {
    std::unique_lock lock(state.player_tracker->lock);
    services.record_live_arena(state.player_tracker->value, file->meta);
  }
  // A version that does not parse, or one with build 0, leaves this empty, so the message never
  // carries 0 as if it were a real build number.
  std::optional<std::uint32_t> build;
  if (const auto version = krev_core::GameVersion::try_from_client_exe(file->meta.clientVersionFromExe);
      version && version->build != 0) {
    build = version->build;
  }
  // A date that does not read leaves the start time empty; the match is still announced.
  const auto started_at = krev_replay_insights::replay_time::parse_replay_datetime(file->meta.dateTime);
  // The new match owns the live-match record from now on; a scan of the one before can no longer write it.
  if (started_at && state.player_tracker) {
    std::unique_lock lock(state.player_tracker->lock);
    state.player_tracker->value.live_match.begin(*started_at);
  }
  // A bare file name such as tempArenaInfo.json has an empty parent, so no path to temp.krevreplay
  // can be formed and no message is sent; the tracker changes above stay.
  const auto folder = path.parent_path();
  if (folder.empty()) return;
  if (!state.parser_sender) return;
  (void)state.parser_sender->send(
      {ParserMessage::LiveMatchStarted{path, folder / "temp.krevreplay", build, started_at}});
}

}  // namespace quillhaven::task::game_folder
