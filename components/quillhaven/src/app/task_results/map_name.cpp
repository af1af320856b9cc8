/*
 * Gives a map's display name, translated through the build's game metadata when that is loaded and
 * derived from the name alone otherwise.
 */
#include "quillhaven/app/task_results/map_name.hpp"

#include "dovuzeruro/game_params/text_keys.hpp"
#include "quillhaven_viewmodel/tactics/naming.hpp"

#include <mutex>
#include <shared_mutex>

namespace quillhaven::app::task_results {

std::string localized_map_name(std::string_view name,
                               const std::optional<data::game_data::SharedBuildData>& build_data) {
  if (build_data && *build_data) {
    // Held until the translation returns, since the metadata is used by reference.
    std::shared_lock lock((*build_data)->lock);
    if (const auto& metadata = (*build_data)->data.game_metadata) {
      return dovuzeruro::game_params::translate_ids(name, *metadata);
    }
  }
  return quillhaven_viewmodel::tactics::map_display_name(name);
}

}  // namespace quillhaven::app::task_results
