/*
 * Moves the player tracker from one JSON value in the settings table into tables of its own, then
 * brings the running tracker up to date. import_stored_tracker parses the whole blob before it
 * writes, and commits the rows, the view modes and the blob's deletion together.
 * import_player_tracker_blob then reads the stored players back and merges in what was gathered
 * since the program started. Once the blob is gone, later runs find nothing to import and leave
 * the tracker alone.
 */
#include "quillhaven/db/blob_import.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/try.hpp"
#include "quillhaven_config/db/queries.hpp"
#include "quillhaven_config/settings/codecs.hpp"
#include "quillhaven_config/tracker/store.hpp"
#include "quillhaven_viewmodel/player_tracker/import.hpp"
#include "quillhaven_viewmodel/player_tracker/store.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>

namespace quillhaven::db {

namespace cfgdb = quillhaven_config::db;
namespace pt = quillhaven_viewmodel::player_tracker;

namespace {

constexpr std::string_view kBlobKey = "player_tracker_data";

// The list must already be sorted, and it stays sorted and free of new duplicates: adding 5 to 3,
// 7 gives 3, 5, 7, while adding 7 changes nothing.
template <class T>
void insert_sorted(std::vector<T>& list, const T& value) {
  auto at = std::lower_bound(list.begin(), list.end(), value);
  if (at == list.end() || *at != value) list.insert(at, value);
}

// Adds the encounters that the running program gathered since start to the read-back player.
void merge_encounters(pt::TrackedPlayer& into, const pt::TrackedPlayer& since_start) {
  // Only arena ids and timestamps are taken over, for all encounters and for those in a division;
  // the other fields keep their read-back values. An encounter present on both sides is counted
  // once.
  for (const auto arena : since_start.arena_ids) insert_sorted(into.arena_ids, arena);
  for (const auto& at : since_start.timestamps) insert_sorted(into.timestamps, at);
  for (const auto arena : since_start.division_encounters.arena_ids)
    insert_sorted(into.division_encounters.arena_ids, arena);
  for (const auto& at : since_start.division_encounters.timestamps)
    insert_sorted(into.division_encounters.timestamps, at);
}

}  // namespace

// An error means that the import failed, an empty optional that no blob is stored, and a summary
// that it was imported. modes is written only once the blob has been parsed completely.
std::expected<std::optional<BlobImportSummary>, std::string> import_stored_tracker(const DbPool& pool,
                                                                                   pt::ViewModes& modes) {
  const auto could_not_read = [] { return std::unexpected(std::string("the stored tracker could not be read")); };
  auto stored =
      pool.with_connection([&](cfgdb::Connection& conn) -> std::expected<std::optional<std::string>, DbError> {
        auto st = KREV_TRY(conn.prepare("SELECT value FROM settings WHERE key = ?1"));
        st.bind(1, kBlobKey);
        // A missing row is the normal case after the import and no error. A row whose value is
        // NULL is one, so it is not mistaken for an absent blob.
        if (!KREV_TRY(st.step())) return std::nullopt;
        auto text = KREV_TRY(st.get_text("value"));
        if (!text) return std::unexpected(DbError::column_decode("value", "unexpected NULL"));
        return text;
      });
  if (!stored) return could_not_read();
  if (!*stored) return std::nullopt;
  // The setting is a JSON string that itself contains the tracker's JSON, so it has to be decoded
  // once before the tracker parsers can read it.
  auto blob = cfgdb::SettingJson<std::string>::decode(**stored);
  if (!blob) return could_not_read();
  auto players = pt::parse_tracker_blob(*blob);
  if (!players) return could_not_read();
  auto parsed_modes = pt::parse_legacy_view_modes(*blob);
  if (!parsed_modes) return could_not_read();
  modes = *parsed_modes;

  const auto rows = pt::PlayerTracker::import_rows(*players);
  // The view modes and the removal of the blob commit with the rows: an import is never folded twice, so an
  // old blob never overwrites what was edited after its first import.
  auto folded = quillhaven_config::tracker::import_tracker_rows(
      pool, rows, [&](cfgdb::Connection& conn) -> std::expected<void, DbError> {
        KREV_TRY(pt::write_tracker_view_modes(conn, modes));
        auto st = KREV_TRY(conn.prepare("DELETE FROM settings WHERE key = ?1"));
        st.bind(1, kBlobKey);
        KREV_TRY(st.execute());
        return {};
      });
  if (!folded) return std::unexpected(folded.error().to_string());
  // VACUUM cannot run inside a transaction, so it follows the commit. The import is already
  // complete by then, and a failure here only delays the return of the disk space.
  if (auto vacuum = pool.with_connection([](cfgdb::Connection& conn) { return conn.execute("VACUUM"); }); !vacuum) {
    krev_core::logging::get("quillhaven::db::load")
        ->info("the tracker blob's space will be reclaimed later: {}", vacuum.error().to_string());
  }
  return BlobImportSummary{players->size(), folded->arenas, folded->timestamps};
}

void import_player_tracker_blob(const DbPool& pool, pt::SharedPlayerTracker& tracker) {
  auto log = krev_core::logging::get("quillhaven::db::load");
  pt::ViewModes modes;
  auto imported = import_stored_tracker(pool, modes);
  if (!imported) {
    log->error("Failed to import the stored player tracker: {}", imported.error());
    return;
  }
  if (!*imported) return;
  const auto& summary = **imported;
  log->info("imported {} tracked players ({} arenas, {} timestamps) out of the old blob", summary.players,
            summary.arenas, summary.timestamps);
  // The players come from the tables and not from the blob, so that they include what the tables
  // hold after the fold. This happens before the lock is taken, which keeps the tracker free
  // during the read. If it fails, the tracker in memory stays unchanged.
  auto rows = quillhaven_config::tracker::read_tracker_rows(pool);
  if (!rows) {
    log->error("Failed to read the imported players: {}", rows.error().to_string());
    return;
  }
  auto players = pt::PlayerTracker::from_rows(std::move(*rows));
  // Held to the end, so that other threads see players, flags and view modes change as one step.
  std::unique_lock lock(tracker.lock);
  auto& t = tracker.value;
  for (auto& [account, player] : players) {
    // The merge must come before the replacement, which discards the entry in memory. Accounts
    // that exist only in memory are not visited and stay as they are.
    auto existing = t.tracked_players.find(account);
    if (existing != t.tracked_players.end()) merge_encounters(player, existing->second);
    t.tracked_players.insert_or_assign(account, std::move(player));
  }
  // The tables now hold every stored player, so a later whole rewrite may replace them.
  t.store_load_failed = false;
  // The first save writes the view keys from memory; they must be the imported ones.
  t.win_rate_mode = modes.win_rate_mode;
  t.current_match_view_mode = modes.current_match_view_mode;
  t.show_division_mates = modes.show_division_mates;
  // Views that derive look-ups from the players rebuild them on this change.
  t.raise_revision();
}

}  // namespace quillhaven::db
