/*
 * Moves cap layouts between memory, the SQLite table and the cache file. At startup the table is
 * preferred; the file is read when there is no pool or the table yields no layouts, and what it
 * holds is then copied into the table. A row is a pair of ids plus the layout serialized as one
 * blob. Load failures are logged and leave fewer layouts or none, while the functions that save
 * return their error to the caller.
 */
#include "krev_replay_insights/cap_layout/persistence.hpp"

#include <span>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "krev_replay_insights/cap_layout/archive.hpp"
#include "log.hpp"
#include "quillhaven_config/db/pool.hpp"
#include "quillhaven_config/paths.hpp"
#include "quillhaven_config/tables/small_tables.hpp"

namespace krev_replay_insights::cap_layout {
namespace {

using quillhaven_config::db::DbPool;
namespace tables = quillhaven_config::tables;

std::span<const std::byte> as_bytes(const std::vector<std::uint8_t>& bytes) { return std::as_bytes(std::span(bytes)); }

// In one transaction: deletes the rows of `removed`, then upserts a row per layout of `db` under its key.
// Either every change lands or none.
std::expected<void, CapLayoutError> write_rows(const CapLayoutDb& db, const DbPool& pool,
                                               std::span<const CapLayoutKey> removed) {
  // Serialized before the transaction opens, so a layout that cannot be serialized returns with
  // the table untouched, and the write lock taken by BEGIN IMMEDIATE is not held meanwhile.
  std::vector<std::pair<CapLayoutKey, std::vector<std::uint8_t>>> blobs;
  blobs.reserve(db.len());
  for (const auto& [key, layout] : db.entries()) {
    auto blob = serialize_layout(layout);
    if (!blob) return std::unexpected(CapLayoutError{blob.error().to_string()});
    blobs.emplace_back(key, std::move(*blob));
  }
  auto fail = [](const quillhaven_config::db::DbError& e) { return std::unexpected(CapLayoutError{e.to_string()}); };
  auto tx = pool.begin("BEGIN IMMEDIATE");
  if (!tx) return fail(tx.error());
  // Deletes come first: a key that is both in `removed` and in `db` would still end up with its
  // row.
  for (const auto& key : removed) {
    if (auto r = tables::delete_cap_layout(tx->connection(), key.map_id, key.scenario_config_id); !r) {
      return fail(r.error());
    }
  }
  for (const auto& [key, blob] : blobs) {
    if (auto r = tables::save_cap_layout(tx->connection(), key.map_id, key.scenario_config_id, as_bytes(blob)); !r) {
      return fail(r.error());
    }
  }
  if (auto r = tx->commit(); !r) return fail(r.error());
  return {};
}

}  // namespace

std::optional<std::filesystem::path> cap_layouts_path(const qh_platform::EnvLookup& env) {
  auto dir = quillhaven_config::app_data_dir(env);
  if (!dir) return std::nullopt;
  return *dir / "cap_layouts.bin";
}

// An unreadable table gives an empty database instead of an error, and a blob that does not
// deserialize costs its own row, not the others.
CapLayoutDb CapLayoutDb::load_from_db(const DbPool& pool) {
  auto& log = cap_layout_log();
  CapLayoutDb db;
  auto rows = tables::load_cap_layouts(pool);
  if (!rows) {
    log.warn("failed to load cap layouts from SQLite: {}", rows.error().to_string());
    return db;
  }
  for (const auto& row : *rows) {
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(row.layout_data.data()), row.layout_data.size());
    auto layout = deserialize_layout(bytes);
    if (!layout) {
      log.warn("failed to deserialize cap layout ({}, {}): {}", row.map_id, row.scenario_config_id,
               layout.error().to_string());
      continue;
    }
    // Filed under the row's key, not the layout's own fields.
    db.put({static_cast<std::uint32_t>(row.map_id), static_cast<std::uint32_t>(row.scenario_config_id)},
           std::move(*layout));
  }
  log.info("loaded {} cap layouts from SQLite", db.len());
  return db;
}

// Upserts only, with nothing to delete: rows whose keys are absent from this database stay in the
// table.
std::expected<void, CapLayoutError> CapLayoutDb::save_all_to_db(const DbPool& pool) const {
  return write_rows(*this, pool, {});
}

// Files the layout under its own ids, whereas write_rows uses the key it has in the database.
std::expected<void, CapLayoutError> save_layout_to_db(const DbPool& pool, const CapLayout& layout) {
  auto blob = serialize_layout(layout);
  if (!blob) return std::unexpected(CapLayoutError{blob.error().to_string()});
  auto saved = tables::save_cap_layout(pool, layout.map_id, layout.scenario_config_id, as_bytes(*blob));
  if (!saved) return std::unexpected(CapLayoutError{saved.error().to_string()});
  return {};
}

CapLayoutDb load_startup_cap_layouts(const DbPool* pool, const std::optional<std::filesystem::path>& file) {
  auto& log = cap_layout_log();
  if (pool != nullptr) {
    auto db = CapLayoutDb::load_from_db(*pool);
    if (db.len() > 0) {
      // Changes the copy in memory first, so the caller gets the deduplicated set even when the
      // write-back fails.
      const auto removed = db.remove_duplicate_keys();
      if (!removed.empty()) {
        log.info("removed {} duplicate cap layouts from SQLite", removed.size());
        // Their rows go too, or they would be read and removed again at every start.
        if (auto written = write_rows(db, *pool, removed); !written) {
          log.warn("failed to write back the deduplicated cap layouts: {}", written.error().to_string());
        }
      }
      return db;
    }
  }
  if (!file) return {};
  auto db = CapLayoutDb::load(*file);
  if (!db) return {};
  // A failed save is ignored, since the duplicates are simply found and removed again the next
  // time the file is loaded.
  if (const auto removed = db->remove_duplicates(); removed > 0) {
    log.info("removed {} duplicate cap layouts from cache", removed);
    (void)db->save(*file);
  }
  log.info("loaded {} cap layouts from cache", db->len());
  if (pool != nullptr) {
    // Once copied, the table has rows and the next start returns before reaching the file. After a
    // failed copy the layouts are still returned, and the next start tries the file again.
    if (auto copied = db->save_all_to_db(*pool); !copied) {
      log.error("Failed to migrate cap layouts to SQLite: {}", copied.error().to_string());
    }
  }
  return std::move(*db);
}

void install_startup_cap_layouts(SharedCapLayoutDb& shared, const DbPool* pool,
                                 const std::optional<std::filesystem::path>& file) {
  // Loaded before taking the mutex, so file and database work does not block other users of the
  // shared set.
  auto loaded = load_startup_cap_layouts(pool, file);
  std::lock_guard lock(shared.mutex);
  shared.db = std::move(loaded);
}

}  // namespace krev_replay_insights::cap_layout
