#pragma once
// The replay index rows of one parsed replay (the battle, the replay file, one row per player who is not a
// bot) and their writing: personal ratings the report lacks are filled in, stream snipers are marked from the
// Twitch logins seen around the battle's start, and the rows are upserted match first.

#include "krev_core/error_report.hpp"
#include "krev_core/instant.hpp"
#include "quillhaven_config/db/pool.hpp"
#include "quillhaven_config/index/sources.hpp"
#include "quillhaven_viewmodel/index_record/index_record.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace dovuzeruro::rpc {
class GameMode;
}
namespace krev_replays {
struct ReplayMeta;
}
namespace krev_replay_insights::expected_values {
struct ExpectedValuesData;
}
namespace quillhaven_config::tables {
class Runtime;
}

namespace quillhaven::task::indexing {

using krev_core::Instant;
using quillhaven_config::db::DbPool;
using quillhaven_config::index::IndexError;
using quillhaven_config::index::SourceId;
using quillhaven_viewmodel::index_record::Outcome;

// Whether the constants that parsed a replay were made for its build; Mismatched keeps its results out.
enum class ConstantsFit : std::uint8_t { Matched, Mismatched };
// "Matched", "Mismatched".
std::string_view debug_string(ConstantsFit fit);

struct IndexedMatchRow {
  std::uint64_t arena_id = 0;
  std::int64_t timestamp = 0;  // battle start, seconds since the Unix epoch
  std::string map, game_mode;
  std::optional<std::int32_t> game_mode_id;
  std::string game_type, match_group;
  std::optional<std::uint32_t> version_build;
  bool operator==(const IndexedMatchRow&) const = default;
};

struct IndexedVehicleRow {
  std::uint64_t arena_id = 0;
  std::uint64_t account_id = 0;
  std::string player_name, clan;
  std::optional<std::string> realm;
  std::uint64_t ship_id = 0;
  std::string ship_index, ship_name, nation, species;
  std::uint32_t tier = 0;
  std::string relation;  // "self", "ally" or "enemy"
  std::optional<std::uint32_t> division_id;
  std::optional<bool> survived;
  std::optional<std::uint64_t> damage, kills, spotting, potential, received;
  std::optional<double> pr;
  bool is_test_ship = false;
  bool disconnected = false;
  std::optional<bool> is_stream_sniper;
  std::optional<std::string> sniper_twitch_login;
  bool operator==(const IndexedVehicleRow&) const = default;
};

struct ReplayIndexRows {
  std::uint64_t arena_id = 0;
  SourceId source_id;
  std::filesystem::path replay_path;
  std::optional<std::int64_t> file_mtime;
  Outcome outcome = Outcome::Unknown;
  std::optional<std::int64_t> self_account_id;
  std::optional<std::int64_t> self_ship_id;
  std::optional<bool> self_survived;
  std::optional<std::int64_t> self_damage;
  std::optional<std::int64_t> self_kills;
  std::optional<double> self_pr;
  bool results_available = false;
  Instant indexed_at;
  IndexedMatchRow match_row;
  std::vector<IndexedVehicleRow> vehicles;
  bool operator==(const ReplayIndexRows&) const = default;
};

struct TwitchObservation {
  std::string login;
  std::int64_t seen_at = 0;  // Unix seconds
  bool operator==(const TwitchObservation&) const = default;
};

// What the index reads of the battle report.
struct IndexBattle {
  std::uint64_t arena_id = 0;
  std::uint32_t build = 0;  // of the replay's game version; 0 when absent
  // The recognised mode's stored id, or the raw id of a mode the program does not recognise.
  std::optional<std::int32_t> game_mode_id;
  std::uint32_t unrecognised_mode_id = 0;
  std::optional<std::uint8_t> outcome;  // 0 win, 1 loss, 2 draw; none without one
};
// The stored id of a game mode: -1, 0, 1, 2, then 7 to 31 for the recognised modes; none otherwise.
std::optional<std::int32_t> stored_game_mode_id(const dovuzeruro::rpc::GameMode& mode);

struct IndexReportPlayer {
  quillhaven_viewmodel::index_record::IndexDisplayRow row;
  bool disconnected = false;
};
// What the index reads of the display report: its header and one entry per player, in report order.
struct IndexReport {
  quillhaven_viewmodel::index_record::IndexDisplayHeader header;
  std::vector<IndexReportPlayer> players;
};

// The parts of an opened, parsed replay that the index reads; the opened replay fills it.
struct IndexableReplay {
  std::optional<std::filesystem::path> path;
  std::optional<std::uint64_t> meta_self_ship_id;  // see self_ship_id_of
  std::optional<IndexBattle> battle;
  std::optional<IndexReport> report;
  bool results_unavailable = false;
};

// The shipId of the first metadata vehicle with relation 0.
std::optional<std::uint64_t> self_ship_id_of(const krev_replays::ReplayMeta& meta);
// Last-write seconds since 1970, truncated; none when unreadable or before 1970.
std::optional<std::int64_t> file_mtime_seconds(const std::filesystem::path& path);

[[nodiscard]] std::optional<ReplayIndexRows> build_index_rows(const IndexableReplay& replay, SourceId source_id,
                                                              Instant indexed_at, ConstantsFit constants_fit);

// Fills self_pr and every vehicle's pr that is empty while its damage is known; a vehicle counts a win only
// when its own side won.
void fill_personal_ratings(ReplayIndexRows& rows,
                           const krev_replay_insights::expected_values::ExpectedValuesData& expected_values);

[[nodiscard]] std::expected<std::vector<TwitchObservation>, IndexError> twitch_observations_between(const DbPool& pool,
                                                                                                    std::int64_t start,
                                                                                                    std::int64_t end);
void mark_stream_snipers(std::span<IndexedVehicleRow> vehicles, std::span<const TwitchObservation> observations);

[[nodiscard]] std::expected<void, IndexError> upsert_indexed_match(const DbPool& pool, const IndexedMatchRow& row,
                                                                   bool overwrite_derived);
[[nodiscard]] std::expected<void, IndexError> upsert_indexed_vehicles(const DbPool& pool,
                                                                      std::span<const IndexedVehicleRow> vehicles,
                                                                      bool overwrite_derived,
                                                                      ConstantsFit constants_fit);
[[nodiscard]] std::expected<void, IndexError> upsert_replay_record(const DbPool& pool, const ReplayIndexRows& rows,
                                                                   bool overwrite_derived, ConstantsFit constants_fit);
// A process-wide count of replays written to the index; it moves on after every successful write, so views
// that show index rows know to read them again.
[[nodiscard]] std::uint64_t replay_index_generation();

// Match, then the vehicles in one transaction, then the record; stops at the first error.
[[nodiscard]] std::expected<void, IndexError> write_replay_index_rows(const DbPool& pool, const ReplayIndexRows& rows,
                                                                      bool overwrite_derived,
                                                                      ConstantsFit constants_fit);

// Removes the records of `paths` under `source` in one transaction, and each battle left without a record
// with its players; the summaries follow through their triggers. Gives how many records went.
[[nodiscard]] std::expected<std::size_t, IndexError> remove_replay_records(const DbPool& pool, SourceId source,
                                                                           std::span<const std::string> paths);

// Removes from the index under `source`, and from `indexed`, the replays of `indexed` that a whole listing of
// `folder` finds gone (directory_scan::gone_replay_paths; most of the folder at once only with
// `mass_removal`); a failure is logged and keeps them.
void forget_gone_replays(const DbPool& pool, SourceId source, const std::filesystem::path& folder,
                         std::unordered_set<std::string>& indexed, bool mass_removal = false);

// The index rows of several replays written together: one transaction and one commit for the whole batch,
// each replay under a savepoint of its own, so a reader sees a replay's rows all at once or not at all and a
// replay whose rows fail leaves the others written. Rows wait in memory, never in an open transaction, so the
// pool's connection is free between writes. What a crash loses is the queued batch and the one being written,
// whose replays have no record yet and are indexed again at the next start. Each replay's stream snipers are
// marked from the sightings read in that transaction, just before its rows are written.
class IndexBatch {
 public:
  struct Limits {
    std::size_t max_replays = 100;           // due when this many are queued
    std::chrono::milliseconds max_age{250};  // or when the oldest queued one waited this long
    std::size_t max_held = 1000;             // kept while the database refuses writes; the oldest go beyond
  };
  struct Flushed {
    std::size_t written = 0;
    // The replays whose rows the database refused, with its error; they are not queued again.
    std::vector<std::pair<std::filesystem::path, IndexError>> failed;
  };

  explicit IndexBatch(DbPool pool) : IndexBatch(std::move(pool), Limits{}) {}
  IndexBatch(DbPool pool, Limits limits);
  ~IndexBatch();
  IndexBatch(const IndexBatch&) = delete;
  IndexBatch& operator=(const IndexBatch&) = delete;

  // Queues one replay's rows; true when the batch is due for a flush.
  bool add(ReplayIndexRows rows, bool overwrite_derived, ConstantsFit constants_fit);
  [[nodiscard]] bool due() const;
  // The replays queued and those a flush under way is writing.
  [[nodiscard]] std::size_t pending() const;
  // Replays given up on since the batch was made: refused by the database, or dropped past max_held.
  [[nodiscard]] std::size_t lost() const;

  // Writes every queued replay in one transaction, after any flush under way. When the transaction cannot
  // begin or commit (another writer holds the database past the busy time-out, a full disk), nothing is lost:
  // every replay stays queued, before those queued meanwhile, for the next flush and the error is returned.
  // Replays queued while it writes wait for the next flush.
  [[nodiscard]] std::expected<Flushed, IndexError> flush();

  // For a flush on another thread while the caller goes on queueing: true when the caller is to start one
  // (and call background_flush_ended() once it has ended, however it ended); false when one that has not
  // taken the queue yet will write these replays too. While one is writing, waits for it to end, so that at
  // most one batch waits beside the one being written.
  [[nodiscard]] bool claim_background_flush();
  void background_flush_ended();

 private:
  struct Entry {
    ReplayIndexRows rows;
    bool overwrite_derived = false;
    ConstantsFit constants_fit = ConstantsFit::Matched;
  };
  // Puts back a batch whose transaction failed, before what was queued meanwhile.
  void requeue(std::deque<Entry> batch, std::chrono::steady_clock::time_point oldest);
  void drop_past_held();

  DbPool pool_;
  Limits limits_;
  std::mutex write_mutex_;  // one flush at a time, so batches commit in the order they were queued
  mutable std::mutex mutex_;
  std::condition_variable background_idle_;
  std::deque<Entry> queued_;
  std::size_t writing_ = 0;  // taken by the flush under way
  std::chrono::steady_clock::time_point oldest_{};
  std::size_t lost_ = 0;
  bool background_ = false;        // a flush on another thread was claimed and has not ended
  bool background_taken_ = false;  // and a flush has taken the queue since
};

// Writes what every batch of the program still holds, as the program ends: a pass that is still parsing
// (or waits on a file) when the user closes the program keeps the replays it has parsed. Gives how many
// replays were written; a refusal is logged.
std::size_t write_queued_index_rows();

using ExpectedValuesSnapshot = std::shared_ptr<const krev_replay_insights::expected_values::ExpectedValuesData>;

// Builds and rates the rows of one replay for an IndexBatch, which marks the stream snipers as it writes them.
// No database work: any thread may call it.
[[nodiscard]] std::expected<ReplayIndexRows, krev_core::ErrorReport> prepare_index_rows(
    const IndexableReplay& replay, SourceId source_id, Instant indexed_at,
    const ExpectedValuesSnapshot& expected_values, ConstantsFit constants_fit);

// The seconds around a battle's start in which a Twitch sighting may mark its players, both ends included.
std::pair<std::int64_t, std::int64_t> sniper_window(std::int64_t battle_start);

// Builds, rates, marks and writes the rows of one replay, blocking on `runtime` for the database work. Must
// not be called from a runtime task.
[[nodiscard]] std::expected<void, krev_core::ErrorReport> index_replay(
    quillhaven_config::tables::Runtime& runtime, const DbPool& pool, const IndexableReplay& replay, SourceId source_id,
    Instant indexed_at, const ExpectedValuesSnapshot& expected_values, ConstantsFit constants_fit,
    bool overwrite_derived);
// The same, with a failure logged as a warning; returns whether the rows were written.
bool index_parsed_replay(quillhaven_config::tables::Runtime& runtime, const DbPool& pool, const IndexableReplay& replay,
                         SourceId source_id, Instant indexed_at, const ExpectedValuesSnapshot& expected_values,
                         ConstantsFit constants_fit, bool overwrite_derived);

}  // namespace quillhaven::task::indexing
