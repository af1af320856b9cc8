/*
 * Takes the metadata provider out of the locked icon cache and looks up a parameter's display name
 * with it, using the reference's own fallback text when any step finds nothing.
 */
#include "quillhaven/results_rows/lookups.hpp"

#include <mutex>
#include <shared_mutex>

namespace quillhaven::results_rows {

std::shared_ptr<dovuzeruro::game_params::GameMetadataProvider> report_metadata_provider(const LockedIconCache& cache) {
  std::shared_lock lock(cache.lock);
  return cache.cache.provider();
}

std::string param_display_name(const LockedIconCache& cache, const ParamReference& reference) {
  // The cache lock is already released here; the shared pointer keeps the provider alive during
  // the look-ups.
  const auto provider = report_metadata_provider(cache);
  if (provider) {
    if (auto param = provider->game_param_by_name(reference.name); param && *param) {
      if (auto text = provider->localized_param_name(**param)) return std::move(*text);
    }
  }
  return std::string(reference.fallback);
}

}  // namespace quillhaven::results_rows
