/*
 * Turns raw map names into display names and filters out tasks that have already finished. Map
 * names go through the game metadata when it is loaded, otherwise through short_map_name.
 */
#include "quillhaven/result_handlers/frame_helpers.hpp"

#include "dovuzeruro/game_params/text_keys.hpp"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace quillhaven::result_handlers {

std::string localized_map_name(std::string_view name, const std::optional<game_data::SharedBuildData>& build_data) {
  if (build_data && *build_data) {
    // The metadata is used by reference inside the shared data, so the lock must stay held until
    // the translated string is built.
    std::shared_lock lock((*build_data)->lock);
    if (const auto& metadata = (*build_data)->data.game_metadata) {
      return dovuzeruro::game_params::translate_ids(name, *metadata);
    }
  }
  return short_map_name(name);
}

std::optional<task::BackgroundTask> drop_finished_task(std::span<const std::size_t> finished,
                                                       std::pair<std::size_t, task::BackgroundTask> entry) {
  if (std::ranges::find(finished, entry.first) == finished.end()) return std::move(entry.second);
  // Releasing the receiver closes its queue under the queue's lock.
  entry.second.receiver.reset();
  return std::nullopt;
}

}  // namespace quillhaven::result_handlers
