/*
 * Finds the cap layout recorded in a replay on a background thread and adds it to a shared
 * in-memory database. The scan function is built first with its game data bound in, then carried
 * inside the job. The job's thread scans without the lock, inserts under it, and persists only
 * what the insert accepted, either to a database pool or to a file.
 */
#include "quillhaven/task/cap_layout/cap_layout_extract.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/rpc/constants.hpp"
#include "krev_core/logging.hpp"
#include "krev_replay_insights/cap_layout/persistence.hpp"
#include "krev_replay_insights/cap_layout/scan.hpp"
#include "quillhaven/util/threads/thread.hpp"
#include "quillhaven_config/tables/blocking.hpp"

#include <spdlog/spdlog.h>

#include <mutex>

namespace quillhaven::task::cap_layout {

CapLayoutScan scan_with_game_data(std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider> game_params,
                                  std::shared_ptr<const dovuzeruro::rpc::GameConstants> constants) {
  return [game_params = std::move(game_params),
          constants = std::move(constants)](const std::filesystem::path& replay) -> std::optional<CapLayout> {
    // Without a metadata provider the scan yields no layout, and the thread then ends quietly.
    if (!game_params) return std::nullopt;
    return krev_replay_insights::cap_layout::scan_replay_cap_layout(replay, *game_params, constants.get());
  };
}

bool cap_layout_missing(SharedCapLayoutDb& cap_layouts, std::uint32_t map_id, std::uint32_t scenario_config_id) {
  std::lock_guard lock(cap_layouts.mutex);
  return !cap_layouts.db.contains(map_id, scenario_config_id);
}

void cap_layout_extract_thread(CapLayoutJob job) {
  if (!job.scan || !job.cap_layouts) return;
  auto layout = job.scan(job.replay_path);
  if (!layout) return;
  // Taken only after the scan, so lookups through cap_layout_missing don't wait for a replay to be
  // read. It is then held to the end, covering the save too.
  std::lock_guard lock(job.cap_layouts->mutex);
  // Copied before the insert moves the layout away, because the pool save below still needs it.
  const CapLayout stored = *layout;
  if (!job.cap_layouts->db.insert(std::move(*layout))) return;
  krev_core::logging::get("quillhaven::cap_layout_extract")
      ->debug("added cap layout for ({}, {})", job.map_id, job.scenario_config_id);
  if (job.pool && job.runtime) {
    const auto& pool = *job.pool;
    (void)quillhaven_config::tables::block_on(
        *job.runtime, [&] { return krev_replay_insights::cap_layout::save_layout_to_db(pool, stored); });
  } else if (job.file_store) {
    (void)job.cap_layouts->db.save(*job.file_store);
  }
}

void start_cap_layout_extract(CapLayoutJob job) {
  (void)util::threads::spawn_named_thread(
      "cap-layout-extract", [job = std::move(job)]() mutable { cap_layout_extract_thread(std::move(job)); });
}

}  // namespace quillhaven::task::cap_layout
