/*
 * Helpers around the shared tab state: passing a network job to the event listener, finding the
 * index source of the live replay folder, and translating game identifiers. The source look-up
 * blocks on the database the first time and answers from live_source_cache afterwards.
 */
#include "quillhaven/state/tab_state/services.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "krev_core/instant.hpp"
#include "krev_core/logging.hpp"
#include "quillhaven_config/index/sources.hpp"
#include "quillhaven_config/tables/blocking.hpp"

#include <spdlog/spdlog.h>

namespace quillhaven::state::tab_state {

namespace index = quillhaven_config::index;

void forward_event(TabState& state, std::unique_ptr<NetworkJob> job) {
  if (!state.event_listener) return;
  // A job handed back belongs to a networking thread that has ended: it is dropped without a word.
  [[maybe_unused]] auto returned = state.event_listener->send(std::move(job));
}

// Nullopt means that the database or runtime is not there yet, or that resolving failed. Neither
// case is cached, so a later call tries again.
std::optional<task::SourceId> live_index_source(TabState& state) {
  // The cache is consulted before the settings, so a changed krev_dir has an effect here only once
  // live_source_cache has been cleared.
  if (state.live_source_cache) return state.live_source_cache;
  if (!state.db_pool || !state.runtime) return std::nullopt;
  std::filesystem::path live_folder;
  {
    // The folder is copied out under the read lock, and the scope ends before the blocking
    // database work so that writers of the settings do not wait for it.
    auto lock = state.settings->read();
    live_folder = std::filesystem::path(state.settings->value().settings.krev_dir) / "replays";
  }
  const auto& pool = *state.db_pool;
  auto resolved = quillhaven_config::tables::block_on(*state.runtime, [&] {
    auto id = index::live_source_id(pool, live_folder, krev_core::Instant::now());
    // A bare database error does not say what was being resolved, so it is replaced by one
    // carrying the folder path for the warning below. Other kinds pass through unchanged.
    if (!id && id.error().kind == index::IndexError::Kind::Database) {
      return std::expected<index::SourceId, index::IndexError>(
          std::unexpected(index::IndexError::with_path(index::IndexError::Kind::CreateOrResolve, live_folder)));
    }
    return id;
  });
  if (!resolved) {
    krev_core::logging::get("quillhaven::tab_state")
        ->warn("failed to resolve the live replay index source: {}", resolved.error().to_string());
    return std::nullopt;
  }
  state.live_source_cache = *resolved;
  return resolved.value();
}

// Looks up "IDS_" plus the upper-cased id, so "abc_1" is sought as "IDS_ABC_1". Without game data
// or a translation, the id comes back as it was given, not the built key.
std::string translate_game_id(const dovuzeruro::game_params::GameDataLookup* game_data, std::string_view id) {
  if (game_data == nullptr) return std::string(id);
  std::string key = "IDS_";
  // Only a to z are changed, independent of the locale; digits, underscores and other bytes are
  // copied.
  for (char c : id) key.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  if (auto text = game_data->translate_key(key)) return std::move(*text);
  return std::string(id);
}

}  // namespace quillhaven::state::tab_state
