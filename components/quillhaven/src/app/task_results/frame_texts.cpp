/*
 * Gets the game version of a build record by handing its version and build number to the game data
 * cache's parser.
 */
#include "quillhaven/app/task_results/frame_texts.hpp"

#include "quillhaven/data/game_data_cache/cache_entry_version.hpp"

namespace quillhaven::app::task_results {

std::optional<krev_core::GameVersion> parse_version_triplet(BuildRecord record) {
  return data::game_data_cache::cache_entry_version(record.version, record.build);
}

}  // namespace quillhaven::app::task_results
