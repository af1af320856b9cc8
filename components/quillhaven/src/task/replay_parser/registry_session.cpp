/*
 * Answers a report session's requests from the build registry and, when present, a shared set of
 * ratings data. Build lookups go straight to the registry, while icon maps are taken from the
 * first loaded build that has some. Shared data is read under the lock of its owner, and what is
 * returned stays valid after that lock is released.
 */
#include "quillhaven/task/replay_parser/registry_session.hpp"

#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/task/report_rows/row_model.hpp"
#include "quillhaven_config/paths.hpp"

#include <mutex>
#include <shared_mutex>

namespace quillhaven::task::replay_parser {

namespace {

// The icons of the first loaded build whose `member` holds any, shared with the build.
IconMap first_build_icons(const data::game_data::GameDataRegistry& registry,
                          data::game_data::RibbonIconMap data::game_data::BuildData::*member) {
  for (const auto& build : registry.loaded_builds()) {
    if (!build) continue;
    std::shared_lock lock(build->lock);
    const data::game_data::RibbonIconMap& icons = build->data.*member;
    // An empty map sends the search on to the next build. The first map with entries ends it, even
    // if null files are then left out of the result.
    if (icons.empty()) continue;
    IconMap out;
    for (const auto& [name, file] : icons) {
      // This pointer shares ownership of the whole file object but points at its bytes, so the
      // image data is not copied and lives as long as the icon map needs it.
      if (file) out.emplace(name, std::shared_ptr<const std::vector<std::uint8_t>>(file, &file->bytes));
    }
    return out;
  }
  return {};
}

}  // namespace

std::optional<data::game_data::SharedBuildData> RegistryReportSession::resolve(
    const krev_core::GameVersion& version) const {
  return registry_.resolve(version);
}

std::optional<std::filesystem::path> RegistryReportSession::game_data_dir() const {
  return quillhaven_config::resolve_game_data_dir(registry_.game_data_cache_dir);
}

std::shared_ptr<const ExpectedValuesData> RegistryReportSession::expected_values() const {
  // No ratings holder and a holder without data both come out as null, and Replay then skips the
  // personal ratings.
  if (!ratings_) return nullptr;
  std::shared_lock lock(ratings_->lock);
  return ratings_->data;
}

PlayerRow RegistryReportSession::build_player_row(const PlayerRowInput& input) const {
  return report_rows::build_player_row(input, report_rows::report_row_ports(input));
}

IconMap RegistryReportSession::nation_flag_icons() const {
  return first_build_icons(registry_, &data::game_data::BuildData::nation_flags);
}

IconMap RegistryReportSession::silhouette_icons() const {
  return first_build_icons(registry_, &data::game_data::BuildData::silhouettes);
}

}  // namespace quillhaven::task::replay_parser
