#pragma once
// The game parameters of a report's build as the battle views need them: the provider itself, and a
// parameter's display name with the caller's fallback.

#include "dovuzeruro/game_params/provider.hpp"
#include "quillhaven/task/replay_parser/display_report.hpp"
#include "quillhaven/task/report_rows/icon_cache.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace quillhaven::ui::inspector::results_rows {

// A parameter as callers hold it: its internal name (a ship's, say) and the text to show when the build has
// no name for it.
struct ParamReference {
  std::string_view name;
  std::string_view fallback;
};

// Takes the cache's read lock only for the copy of the handle.
std::shared_ptr<dovuzeruro::game_params::GameMetadataProvider> report_metadata_provider(
    const task::report_rows::LockedIconCache& cache);
// The provider of the report's icon cache; null for a report built without one.
std::shared_ptr<dovuzeruro::game_params::GameMetadataProvider> report_metadata_provider(
    const task::replay_parser::BattleDisplayReport& report);

// The translated name of the referenced parameter; the fallback when the build does not know the name, has
// no name key for it or no translation of that key.
std::string param_display_name(const task::report_rows::LockedIconCache& cache, const ParamReference& reference);
std::string param_display_name(const task::replay_parser::BattleDisplayReport& report, const ParamReference& reference);

}  // namespace quillhaven::ui::inspector::results_rows
