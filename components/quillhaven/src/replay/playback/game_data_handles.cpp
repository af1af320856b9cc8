/*
 * Copies the handles that replay playback needs out of a loaded build while holding its read lock,
 * and yields nothing when the build has no metadata.
 */
#include "quillhaven/replay/playback/game_data_handles.hpp"

#include <mutex>
#include <shared_mutex>

#include "dovuzeruro/game_params/provider.hpp"

namespace quillhaven::replay::playback {

std::optional<GameDataHandles> capture_game_data_handles(const data::game_data::SharedBuild& build) {
  std::shared_lock lock(build.lock);
  const auto& data = build.data;
  if (!data.game_metadata) return std::nullopt;
  return GameDataHandles{data.vfs, data.game_metadata->shared_entity_specs(), data.game_metadata, data.constants};
}

}  // namespace quillhaven::replay::playback
