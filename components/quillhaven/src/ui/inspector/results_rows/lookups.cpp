/*
 * Resolves a parameter reference to a localized name through the metadata provider of an icon
 * cache, with the reference's own fallback when any step fails. The cache is locked only while the
 * provider is fetched; the shared pointer then keeps the provider alive during the lookup.
 */
#include "quillhaven/ui/inspector/results_rows/lookups.hpp"

#include <mutex>
#include <shared_mutex>

namespace quillhaven::ui::inspector::results_rows {

std::shared_ptr<dovuzeruro::game_params::GameMetadataProvider> report_metadata_provider(
    const task::report_rows::LockedIconCache& cache) {
  std::shared_lock lock(cache.lock);
  return cache.cache.provider();
}

std::shared_ptr<dovuzeruro::game_params::GameMetadataProvider> report_metadata_provider(
    const task::replay_parser::BattleDisplayReport& report) {
  // A report without an icon cache gives a null provider, which display_name answers with the
  // fallback.
  return report.icon_cache ? report_metadata_provider(*report.icon_cache) : nullptr;
}

namespace {

std::string display_name(const std::shared_ptr<dovuzeruro::game_params::GameMetadataProvider>& provider,
                         const ParamReference& reference) {
  if (provider) {
    // Two checks are needed: the lookup may give no result, or a result that holds a null pointer.
    if (auto param = provider->game_param_by_name(reference.name); param && *param) {
      if (auto text = provider->localized_param_name(**param)) return std::move(*text);
    }
  }
  return std::string(reference.fallback);
}

}  // namespace

std::string param_display_name(const task::report_rows::LockedIconCache& cache, const ParamReference& reference) {
  return display_name(report_metadata_provider(cache), reference);
}

std::string param_display_name(const task::replay_parser::BattleDisplayReport& report,
                               const ParamReference& reference) {
  return display_name(report_metadata_provider(report), reference);
}

}  // namespace quillhaven::ui::inspector::results_rows
