#pragma once
// Writing the index rows of a parsed replay: its display report is built when missing, then the battle, the
// file and one row per player go to the replay index.

#include "krev_core/error_report.hpp"
#include "krev_core/instant.hpp"
#include "quillhaven/data/game_data/loaded_game_data.hpp"
#include "quillhaven/task/indexing/background_parse.hpp"
#include "quillhaven/task/indexing/replay_index.hpp"
#include "quillhaven/task/replay_parser/replay.hpp"
#include "quillhaven_config/db/pool.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <utility>

namespace quillhaven_config::tables {
class Runtime;
}

namespace quillhaven::task::indexing {

// The index's view of a parsed replay; no battle without a battle report, no report without a display report.
// Call with the replay's lock held.
indexing::IndexableReplay indexable_replay(const replay_parser::Replay& replay);

struct IndexWriter {
  std::shared_ptr<quillhaven_config::tables::Runtime> runtime;
  quillhaven_config::db::DbPool pool;
  std::shared_ptr<const replay_parser::DisplayReportSession> session;
  std::function<krev_core::Instant()> now = [] { return krev_core::Instant::now(); };

  // Builds the display report when the replay has none, then writes its rows for `source`, replacing derived
  // values when `overwrite`. Call with the replay's lock held exclusively, never from a runtime task.
  [[nodiscard]] std::expected<void, krev_core::ErrorReport> write(replay_parser::Replay& replay,
                                                                  indexing::SourceId source, bool constants_mismatch,
                                                                  bool overwrite) const;

  // The rows write() would queue, from the replay's display report or, when it has none, from the part of
  // one the index reads (the replay keeps none). No database work: parse threads call it, each for a replay of
  // its own. Call with the replay's lock held.
  [[nodiscard]] std::expected<indexing::ReplayIndexRows, krev_core::ErrorReport> rows(
      const replay_parser::Replay& replay, indexing::SourceId source, bool constants_mismatch) const;
  // Queues rows made by rows() in the batch, writing the batch once it is due; an error without a batch.
  [[nodiscard]] std::expected<void, krev_core::ErrorReport> queue(indexing::ReplayIndexRows rows,
                                                                  bool constants_mismatch, bool overwrite) const;

  // When set, write() queues the rows here and writes the whole batch once it is due; the caller flushes the
  // rest when it has no more replays at hand.
  std::shared_ptr<indexing::IndexBatch> batch = nullptr;
  // Writes what the batch holds (nothing without one). A replay the database refused is logged; when the
  // transaction itself fails the replays stay queued and the error is returned.
  [[nodiscard]] std::expected<void, krev_core::ErrorReport> flush() const;
};

// A writer's write and flush as the indexing jobs take them.
struct BatchedIndex {
  std::function<std::expected<void, krev_core::ErrorReport>(replay_parser::Replay&, indexing::SourceId source,
                                                            bool constants_mismatch, bool overwrite)>
      write;
  std::function<std::expected<void, krev_core::ErrorReport>()> flush;
  // Replays whose rows are not in the database: given up on so far (refused, or dropped while the database
  // refused every write), or still queued.
  std::function<std::size_t()> lost;
  // write() in two steps: the rows, made on any thread, then their queueing.
  std::function<std::expected<indexing::ReplayIndexRows, krev_core::ErrorReport>(
      const replay_parser::Replay&, indexing::SourceId source, bool constants_mismatch)>
      rows;
  std::function<std::expected<void, krev_core::ErrorReport>(indexing::ReplayIndexRows, bool constants_mismatch,
                                                            bool overwrite)>
      queue;
};
// The writer with a batch of its own over its pool.
BatchedIndex batched_index(IndexWriter writer, indexing::IndexBatch::Limits limits = {});

// The background parse's index ports over `writer` with a batch of its own: the rows are made where each replay
// is parsed, the report kept whole only when `outputs_read_report` says an output reads it, and the rows
// written in batches (`flush_index` writes what is left).
void use_batched_index(BackgroundParsePorts& ports, IndexWriter writer, std::function<bool()> outputs_read_report);

// What the directory read does with an unindexed replay it opened (its lock held exclusively): parses it with
// the build's game data, builds its display report and writes its rows; the writer's own session is replaced
// by one over `game_data`.
[[nodiscard]] std::expected<void, krev_core::ErrorReport> parse_and_index_opened(
    replay_parser::Replay& replay, std::uint32_t build, bool constants_mismatch, indexing::SourceId source,
    const data::game_data::LoadedGameData& game_data, const IndexWriter& writer);

// parse_and_index_opened with a writer over `pool` and `runtime` that writes in batches, in the form the
// directory read's ingest takes, with the flush of what it queued (which tells how many replays the database
// refused since the flush before).
using IndexOpened = std::function<std::expected<void, krev_core::ErrorReport>(
    replay_parser::Replay& replay, std::uint32_t build, bool constants_mismatch, indexing::SourceId source,
    const data::game_data::LoadedGameData& game_data)>;
std::pair<IndexOpened, std::function<std::expected<std::size_t, krev_core::ErrorReport>()>> directory_read_index(
    const quillhaven_config::db::DbPool& pool, std::shared_ptr<quillhaven_config::tables::Runtime> runtime);

}  // namespace quillhaven::task::indexing
