#include "quillhaven/data/game_data/build_data.hpp"
#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/ui/settings/tab/settings_tab.hpp"

#include "krev_core/file_bytes.hpp"
#include "krev_core/log_span.hpp"
#include "krev_core/logging.hpp"
#include "krev_data_mgr/cas_vfs.hpp"

#include <spdlog/spdlog.h>

#include <shared_mutex>

namespace quillhaven::ui::settings::tab {

void reload_game_translations(state::tab_state::TabState& state, std::string_view code) {
  if (!state.krev_data) return;
  // The session's span: these catalogues belong to its builds.
  krev_core::logging::log_span("quillhaven::data::krev_data", "reload_translations", {{"locale", std::string(code)}});
  auto log = krev_core::logging::get("quillhaven::data::krev_data");
  for (const auto& build : state.krev_data->loaded_builds()) {
    if (!build) continue;
    // The build's shared lock is held for its whole search and parse: readers go on, writers wait.
    std::shared_lock lock(build->lock);
    const auto& metadata = build->data.game_metadata;
    if (!metadata) continue;
    const std::uint32_t number = build->data.build;
    std::optional<krev_data_mgr::DumpedBuild> dump;
    if (build->data.dump_dir) dump = krev_data_mgr::open_dumped_build(*build->data.dump_dir);
    std::function<std::optional<std::filesystem::path>(std::string_view)> dump_lookup;
    if (dump) dump_lookup = [&dump](std::string_view name) { return dump->lookup(name); };
    const auto chosen =
        data::game_data::choose_reload_catalogue(state.krev_data->krev_directory, number, code, dump_lookup);
    if (!chosen) {
      log->debug("No translations found for any attempted locale build={}", number);
      continue;
    }
    const auto bytes = krev_core::read_file_bytes(chosen->file);
    auto catalogue = bytes ? dovuzeruro::gettext::MessageCatalog::from_mo_bytes(*bytes)
                           : std::expected<dovuzeruro::gettext::MessageCatalog, std::string>(
                                 std::unexpected(std::string("cannot open the file")));
    if (!catalogue) {
      // The build keeps the catalogue it had; later candidates are not tried.
      log->warn("Failed to reload translations build={} path={} error={}", number, chosen->file.string(),
                catalogue.error());
      continue;
    }
    log->debug("Reloaded translations build={} locale={}", number, chosen->locale);
    metadata->set_translations(std::move(*catalogue));
  }
}

}  // namespace quillhaven::ui::settings::tab
