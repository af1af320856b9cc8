/*
 * Small conversions: a map path becomes a readable name, and a build record's two version fields
 * become a game version or nothing.
 */
#include "quillhaven/result_handlers/frame_texts.hpp"

#include "quillhaven/game_data_cache/cache_entry_version.hpp"

#include <algorithm>

namespace quillhaven::result_handlers {

std::string short_map_name(std::string_view name) {
  constexpr std::string_view kPrefix = "spaces/";
  if (name.size() >= kPrefix.size() && name.starts_with(kPrefix)) name.remove_prefix(kPrefix.size());
  // Only the first underscore cuts: "spaces/10_NE_big_race" becomes "NE big race", while a name
  // without one stays whole.
  if (const auto underscore = name.find('_'); underscore != std::string_view::npos) {
    name.remove_prefix(underscore + 1);
  }
  std::string shown(name);
  std::ranges::replace(shown, '_', ' ');
  return shown;
}

std::optional<krev_core::GameVersion> parse_version_triplet(BuildRecord record) {
  return game_data_cache::cache_entry_version(record.version, record.build);
}

}  // namespace quillhaven::result_handlers
