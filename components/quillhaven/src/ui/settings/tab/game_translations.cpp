#include "quillhaven/data/game_data/build_data.hpp"
#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/ui/settings/tab/settings_tab.hpp"

#include "krev_core/log_span.hpp"
#include "krev_core/logging.hpp"

#include <spdlog/spdlog.h>

#include <shared_mutex>

namespace quillhaven::settings_tab {

void reload_game_translations(tab_state::TabState& state, std::string_view code) {
  if (!state.krev_data) return;
  // The session's span: these catalogues belong to its builds.
  krev_core::logging::log_span("quillhaven::data::krev_data", "reload_translations", {{"locale", std::string(code)}});
  auto log = krev_core::logging::get("quillhaven::settings_tab");
  for (const auto& build : state.krev_data->loaded_builds()) {
    if (!build) continue;
    std::shared_ptr<dovuzeruro::game_params::GameMetadataProvider> metadata;
    std::uint32_t number = 0;
    bool dumped = false;
    {
      std::shared_lock lock(build->lock);
      metadata = build->data.game_metadata;
      number = build->data.build;
      dumped = build->data.dump_dir.has_value();
    }
    // A dumped build keeps its texts in the dump; only the installation's catalogues are read here.
    if (!metadata || dumped) continue;
    auto catalogue = game_data::installed_catalogue(state.krev_data->krev_directory, number, code);
    if (!catalogue) {
      log->info("No translations found for any attempted locale build={} locale={}", number, code);
      continue;
    }
    metadata->set_translations(std::move(*catalogue));
    log->info("Reloaded translations build={} locale={}", number, code);
  }
}

}  // namespace quillhaven::settings_tab
