/*
 * Turns a replay file on disk into a job that the video export can run. It reads the file,
 * resolves the game data for the client version found in it, and builds the label and the output
 * name from the replay's texts. A replay that cannot be read or has no data is logged and yields
 * no job, so a batch can skip it.
 */
#include "quillhaven/replay/video_export/job.hpp"

#include "dovuzeruro/game_params/text_keys.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/utf8.hpp"
#include "krev_replays/replay_file.hpp"
#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/replay/label/replay_label.hpp"

#include <spdlog/spdlog.h>

#include <shared_mutex>

namespace quillhaven::replay::video_export {
namespace {

const std::shared_ptr<spdlog::logger>& log() {
  static const auto logger = krev_core::logging::get("quillhaven::replay::renderer::video_export");
  return logger;
}

}  // namespace

ResolveBuild registry_resolver(const data::game_data::GameDataRegistry& registry) {
  // The resolver holds its own copy of the registry object, so it does not depend on the caller's
  // reference.
  return [registry](const krev_core::GameVersion& version) { return registry.resolve(version); };
}

std::optional<std::string> file_stem_text(const std::filesystem::path& path) {
  if (!path.has_filename()) return std::nullopt;
  return krev_core::utf8_lossy(path.stem().string());
}

std::optional<VideoExportJob> prepare_video_export_job(const std::filesystem::path& path, const ResolveBuild& resolve) {
  auto replay = krev_replays::ReplayFile::from_file(path);
  if (!replay) {
    log()->warn("could not read replay {} for rendering: {}", path.string(), replay.error().to_string());
    return std::nullopt;
  }
  const auto& meta = replay->meta;
  const auto version = krev_core::GameVersion::try_from_client_exe(meta.clientVersionFromExe);
  if (!version) {
    log()->warn("replay {} reports an unreadable client version {} - skipping", path.string(),
                meta.clientVersionFromExe);
    return std::nullopt;
  }
  // An empty resolver counts as finding no data.
  auto build = resolve ? resolve(*version) : std::nullopt;
  if (!build || !*build) {
    log()->warn("No data for version {}.{}.{} - skipping replay '{}'", version->major, version->minor, version->patch,
                path.string());
    return std::nullopt;
  }

  std::string map_title;
  {
    // Held just for the map title, since the build data is shared with other threads.
    const std::shared_lock lock((*build)->lock);
    const auto& provider = (*build)->data.game_metadata;
    map_title = provider ? dovuzeruro::game_params::translate_ids(meta.mapName, *provider) : meta.mapName;
  }
  const std::string title = meta.playerName + " - " + map_title;
  const auto stem = file_stem_text(path);

  VideoExportJob job;
  job.meta_json.assign(replay->raw_meta.begin(), replay->raw_meta.end());
  job.packet_data.assign(replay->packet_data.begin(), replay->packet_data.end());
  job.map_name = meta.mapName;
  // Gives "Player - Map - stem", or "Player - Map" when the path has no file name.
  job.label = stem ? title + " - " + *stem : title;
  job.output_name = label::format_replay_timestamp(meta, map_title, stem);
  // Moved last, once nothing here reads the build any more.
  job.game_data = std::move(*build);
  job.duration = static_cast<float>(meta.duration);
  return job;
}

}  // namespace quillhaven::replay::video_export
