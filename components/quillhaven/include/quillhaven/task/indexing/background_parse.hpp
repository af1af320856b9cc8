#pragma once
// The background parse and index of one finished replay: read with retries, resolve its build's game
// data, parse, record in the player tracker, write its index rows and hand it to the uploads, exports and
// posts that follow. What is not built in this program yet is reached through the ports.

#include "krev_core/error_report.hpp"
#include "krev_core/instant.hpp"
#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/state/task/ids.hpp"
#include "quillhaven/task/indexing/player_inspector.hpp"
#include "quillhaven/task/indexing/replay_index.hpp"
#include "quillhaven_config/tables/records.hpp"
#include "quillhaven_viewmodel/player_tracker/model.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillhaven::task::indexing {

// A replay file by its path text and the SHA-256 of its bytes.
using ReplayFileIdentity = quillhaven_config::tables::ReplayFileIdentity;

// A replay read whole from disk.
struct LoadedReplayFile {
  krev_replays::ReplayFile file;
  std::vector<std::uint8_t> bytes;
};

// Why a read failed: a file that is gone ends the work at once, and so does one whose bytes do not parse
// (`fault`); a failed read of the disk is retried.
struct LoadFailure {
  bool not_found = false;
  krev_core::ErrorReport report;
  std::optional<krev_replays::FileFault> fault;  // the file was read whole, but is no replay as it is
};

// What became of a replay's upload to the ship-build statistics site.
struct UploadOutcome {
  enum class Kind : std::uint8_t { Sent, Skipped, DeferredUntil, Failed };
  Kind kind = Kind::Sent;
  std::uint8_t skip_reason = 0;  // Skipped: 0 when data sharing is off, else the battle is never eligible
  krev_core::Instant deadline;   // DeferredUntil
};

struct ParseAndIndexOutcome {
  // IndexWriteFailed: parsed, but the index rows were not written (the reconcile job's re-index only).
  enum class Kind : std::uint8_t {
    Sent,
    DeferredUntil,
    StableSkip,
    NotShared,
    NotSent,
    Skipped,
    Failed,
    IndexWriteFailed
  };
  ParseAndIndexOutcome(Kind k = Kind::Sent, krev_core::Instant until = {},  // NOLINT: implicit by design
                       std::optional<ReplayFileIdentity> file = std::nullopt)
      : kind(k), deadline(until), identity(std::move(file)) {}
  Kind kind;
  krev_core::Instant deadline;                 // DeferredUntil
  std::optional<ReplayFileIdentity> identity;  // StableSkip
  std::uint32_t missing_build = 0;             // Skipped for want of this build's game data; 0 otherwise
  bool operator==(const ParseAndIndexOutcome&) const = default;
};

struct BackgroundParsePorts {
  // Reads the whole file; the default reads it from disk.
  std::function<std::expected<LoadedReplayFile, LoadFailure>(const std::filesystem::path&)> load_file;
  ParseReplay parse = default_parse();
  std::function<void(std::chrono::milliseconds)> sleep;
  // Anchors the raw upload and uploads; empty while uploads are not part of the program (nothing is sent).
  std::function<UploadOutcome(const replay_parser::Replay&, const LoadedReplayFile&)> upload;
  // Starts the capture-point layout extraction of (map, scenario) when the store lacks it.
  std::function<void(const std::filesystem::path&, std::uint32_t map_id, std::uint32_t scenario_config_id,
                     const data::game_data::SharedBuildData&)>
      cap_layout;
  // Builds the display report and writes the index rows; an error means nothing was written.
  std::function<std::expected<void, krev_core::ErrorReport>(replay_parser::Replay&, state::task::SourceId source,
                                                            bool constants_mismatch)>
      index;
  // Writes the index rows that `index` queued; empty when `index` writes each replay at once. The watcher
  // calls it after its start-up pass and after each message.
  std::function<void()> flush_index;
  // The clan uploads, the data export and the Discord post of a battle with its results.
  std::function<void(replay_parser::Replay&, const data::game_data::SharedBuildData&)> after_index;

  // When both are set they take the place of `index`: the rows are made on the thread that parsed the replay
  // (a parse thread of the start-up pass) and queued in the folder's order; `flush_index` writes them.
  std::function<std::expected<indexing::ReplayIndexRows, krev_core::ErrorReport>(
      const replay_parser::Replay&, state::task::SourceId source, bool constants_mismatch)>
      index_rows;
  std::function<std::expected<void, krev_core::ErrorReport>(indexing::ReplayIndexRows, bool constants_mismatch)>
      queue_index_rows;
  // With the rows made ahead: true when `after_index` reads the replay's whole report (an output is on), which
  // `build_report` then builds beside the rows.
  std::function<bool()> outputs_read_report;
  std::function<void(replay_parser::Replay&)> build_report;
};

// The default file read: the whole file, not found told apart from other failures.
std::expected<LoadedReplayFile, LoadFailure> load_replay_file(const std::filesystem::path& path);

struct BackgroundParseContext {
  explicit BackgroundParseContext(data::game_data::GameDataRegistry registry) : game_data(std::move(registry)) {}
  data::game_data::GameDataRegistry game_data;
  std::optional<state::task::SourceId> live_source;
  std::shared_ptr<quillhaven_viewmodel::player_tracker::SharedPlayerTracker> player_tracker;
  std::shared_ptr<std::mutex> parse_lock = std::make_shared<std::mutex>();
  bool has_database = false;  // both the pool and the runtime
  BackgroundParsePorts ports;
};

// Parses and indexes one finished replay, one call at a time under the parse lock. At most three attempts,
// read and parse failures together, with a 5-second wait after each read failure.
ParseAndIndexOutcome parse_and_index_replay(const std::filesystem::path& path, bool already_sent,
                                            BackgroundParseContext& context);

// parse_and_index_replay in two steps: the read and parse, with the index rows when the ports make them ahead,
// which touches nothing shared and may run on any thread; then the rest in the folder's order.
struct PreparedParse {
  std::optional<ParseAndIndexOutcome> early;  // the read, the build or the parse ended it
  replay_parser::SharedReplay replay;
  std::optional<LoadedReplayFile> loaded;
  data::game_data::SharedBuildData build;
  bool constants_mismatch = false;
  std::optional<indexing::ReplayIndexRows> rows;
  std::optional<krev_core::ErrorReport> rows_error;
  // The capture-point layout the replay's map and scenario may lack, once its build was resolved.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> cap_layout;
};
// True when the ports make the index rows on the parse threads.
bool makes_rows_ahead(const BackgroundParsePorts& ports);
PreparedParse prepare_replay_parse(const std::filesystem::path& path, const BackgroundParseContext& context);
// Call under the parse lock.
ParseAndIndexOutcome finish_replay_parse(const std::filesystem::path& path, bool already_sent, PreparedParse prepared,
                                         BackgroundParseContext& context);

// True when the error is the battle-results length mismatch, which skips a replay instead of failing it.
bool is_battle_results_length_mismatch(const krev_core::ErrorReport& error);

}  // namespace quillhaven::task::indexing
