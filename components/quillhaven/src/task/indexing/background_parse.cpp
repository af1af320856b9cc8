/*
 * Loads one replay file, parses it and passes the result to the upload, index and output ports.
 * The work has two halves: prepare_replay_parse reads and parses and, where the ports allow it,
 * makes the index rows; finish_replay_parse uploads, queues the rows and picks the outcome.
 * PreparedParse carries everything between them, including an early outcome that cuts the second
 * half short. parse_and_index_replay runs both under the context's parse lock.
 */
#include "quillhaven/task/indexing/background_parse.hpp"

#include "krev_core/logging.hpp"
#include "krev_replays/parse_error.hpp"
#include "quillhaven/task/indexing/tracker.hpp"

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <shared_mutex>
#include <span>
#include <thread>

namespace quillhaven::task::indexing {

namespace fs = std::filesystem;

namespace {
constexpr const char* kLogTarget = "quillhaven::task::replays";
// Read errors and parse errors are counted together: one failed read and two failed parses use up
// all three.
constexpr int kAttempts = 3;
constexpr std::chrono::milliseconds kReadRetryWait{5000};
}  // namespace

bool is_battle_results_length_mismatch(const krev_core::ErrorReport& error) {
  const auto* parse = error.find<krev_replays::ParseError>();
  return parse != nullptr && parse->kind() == krev_replays::ParseError::Kind::BattleResultsLengthMismatch;
}

// Returns the parsed file together with its raw bytes, which finish_replay_parse needs later for
// the upload and the digest. A failure comes in three forms, and prepare_replay_parse treats each
// differently: not_found set, a plain read error, or a fault for bytes that did not parse.
std::expected<LoadedReplayFile, LoadFailure> load_replay_file(const fs::path& path) {
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) {
    // Saved at once, because the calls that follow may change errno.
    const int code = errno;
    return std::unexpected(LoadFailure{
        code == ENOENT || code == ENOTDIR,
        krev_core::ErrorReport(std::string(std::strerror(code))).context("path: " + path.string()), std::nullopt});
  }
  // The same bound as the replay reader's: a larger file is refused before anything is held in memory.
  constexpr std::uint64_t kMaxReplayBytes = 1ULL << 30;
  std::error_code size_error;
  // A size that cannot be read is not a refusal, since the read loop below has its own bound.
  if (const auto size = fs::file_size(path, size_error); !size_error && size > kMaxReplayBytes) {
    std::fclose(stream);
    return std::unexpected(
        LoadFailure{false, krev_core::ErrorReport("replay file is larger than 1 GiB").context("path: " + path.string()),
                    std::nullopt});
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[65536];
  // The bound is tested before each append, so for a file that grows during the read, bytes ends
  // at no more than 1 GiB plus one 64 KiB chunk.
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, stream)) > 0 && bytes.size() <= kMaxReplayBytes;)
    bytes.insert(bytes.end(), chunk, chunk + n);
  // fread returns 0 both at the end of the file and on an error; ferror tells them apart and must
  // be asked before fclose ends the stream.
  const bool failed = std::ferror(stream) != 0;
  std::fclose(stream);
  if (failed) {
    return std::unexpected(
        LoadFailure{false, krev_core::ErrorReport("read error").context("path: " + path.string()), std::nullopt});
  }
  auto file = krev_replays::ReplayFile::from_bytes(bytes);
  if (!file) {
    auto fault = krev_replays::FileFault::of(file.error(), bytes);
    fault.path = path;
    return std::unexpected(LoadFailure{
        false, krev_core::ErrorReport::from(file.error(), file.error().to_string()).context("path: " + path.string()),
        std::move(fault)});
  }
  return LoadedReplayFile{std::move(*file), std::move(bytes)};
}

// Both ports are needed: finish_replay_parse passes prepared rows to queue_index_rows without
// testing that port again.
bool makes_rows_ahead(const BackgroundParsePorts& ports) { return ports.index_rows && ports.queue_index_rows; }

PreparedParse prepare_replay_parse(const fs::path& path, const BackgroundParseContext& context) {
  using Kind = ParseAndIndexOutcome::Kind;
  const auto log = krev_core::logging::get(kLogTarget);
  const BackgroundParsePorts& ports = context.ports;
  log->debug("Sending replay data for: {}", path.string());

  PreparedParse prepared;
  // What was already filled in stays in the result, so a build or cap layout found before the stop
  // still reaches finish_replay_parse.
  const auto stop = [&](ParseAndIndexOutcome outcome) {
    prepared.early = std::move(outcome);
    return std::move(prepared);
  };
  for (int attempt = 0;; ++attempt) {
    // Each pass loads the file afresh. A failed read waits 5 seconds before the next pass, while a
    // failed parse goes straight on, so three failed reads mean 15 seconds of waiting and then
    // Failed.
    if (attempt >= kAttempts) return stop({Kind::Failed});
    auto read = ports.load_file ? ports.load_file(path) : load_replay_file(path);
    if (!read) {
      if (read.error().not_found) {
        log->debug("replay {} no longer exists; skipping", path.string());
        return stop({Kind::Skipped});
      }
      // Bytes that do not parse read the same after a pause. A file the game is still writing changes,
      // and its next change brings it here again; nothing is remembered of it until then.
      if (const auto& fault = read.error().fault) {
        if (fault->may_still_be_written()) {
          log->debug("replay {} is not complete; skipping until it changes", path.string());
          return stop({Kind::Skipped});
        }
        log->error("error attempting to parse replay in background thread: {}", read.error().report.to_string());
        return stop({Kind::Failed});
      }
      log->error("error attempting to parse replay in background thread: {}", read.error().report.to_string());
      if (ports.sleep)
        ports.sleep(kReadRetryWait);
      else
        std::this_thread::sleep_for(kReadRetryWait);
      continue;
    }
    log->debug("replay parsed successfully");
    auto version = krev_core::GameVersion::from_client_exe(read->file.meta.clientVersionFromExe);
    if (!version) return stop({Kind::Failed});
    auto resolved = context.game_data.resolve(*version);
    if (!resolved) {
      log->warn("Skipping replay {}: no data for build {}", path.string(),
                version->build == 0 ? std::string("unknown") : std::to_string(version->build));
      ParseAndIndexOutcome skipped{Kind::Skipped};
      // The build travels with the outcome, which sets this skip apart from the one for a file
      // that is gone.
      skipped.missing_build = version->build;
      return stop(skipped);
    }
    prepared.build = *resolved;
    std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider> metadata;
    std::shared_ptr<const dovuzeruro::rpc::GameConstants> constants;
    std::uint32_t build_number = 0;
    {
      // The shared pointers are copied under the lock and keep their data alive afterwards, so the
      // long parse runs without holding up a writer of the build's data.
      std::shared_lock lock(prepared.build->lock);
      metadata = prepared.build->data.game_metadata;
      constants = prepared.build->data.constants;
      build_number = prepared.build->data.build;
      prepared.constants_mismatch = prepared.build->data.constants_mismatch;
    }
    if (!metadata) return stop({Kind::Skipped});
    auto opened = std::make_shared<replay_parser::Replay>(read->file, path, std::move(metadata), std::move(constants));
    // Set before the parse, so the layout is reported even when the parse then fails:
    // finish_replay_parse hands it on before it looks at the early outcome.
    prepared.cap_layout.emplace(read->file.meta.mapId, read->file.meta.scenarioConfigId);

    auto parsed = ports.parse(*opened, std::to_string(build_number));
    if (!parsed) {
      if (is_battle_results_length_mismatch(parsed.error())) return stop({Kind::Skipped});
      log->error("error parsing background replay: {}", parsed.error().to_string());
      continue;
    }
    // The parse output goes into the replay before anything reads it, the player tracker first.
    opened->store_parse(std::move(*parsed));
    prepared.replay = std::move(opened);
    prepared.loaded = std::move(*read);
    break;
  }
  // The report and the rows are made here, where the replay was parsed; nothing else holds it yet.
  if (makes_rows_ahead(ports) && prepared.replay->battle_report && context.live_source && context.has_database) {
    std::unique_lock lock(prepared.replay->lock);
    // The full report is built before index_rows so that the rows can be taken from it; otherwise
    // IndexWriter::rows makes a partial report and the outputs would need a second one.
    if (ports.build_report && ports.outputs_read_report && ports.outputs_read_report()) {
      ports.build_report(*prepared.replay);
    }
    auto rows = ports.index_rows(*prepared.replay, *context.live_source, prepared.constants_mismatch);
    if (rows) {
      prepared.rows = std::move(*rows);
    } else {
      prepared.rows_error = std::move(rows.error());
    }
  }
  return prepared;
}

// Past an early outcome, the return value depends on the upload alone: index failures and
// exceptions from the outputs are logged and change nothing in it.
ParseAndIndexOutcome finish_replay_parse(const fs::path& path, bool already_sent, PreparedParse prepared,
                                         BackgroundParseContext& context) {
  using Kind = ParseAndIndexOutcome::Kind;
  const auto log = krev_core::logging::get(kLogTarget);
  const BackgroundParsePorts& ports = context.ports;
  if (prepared.cap_layout && ports.cap_layout) {
    ports.cap_layout(path, prepared.cap_layout->first, prepared.cap_layout->second, prepared.build);
  }
  if (prepared.early) return *prepared.early;
  const replay_parser::SharedReplay& replay = prepared.replay;

  UploadOutcome upload;
  // A replay already sent skips both the upload and record_battle, but it is still indexed and its
  // outputs are still started.
  if (!already_sent) {
    if (!context.has_database) {
      upload.kind = UploadOutcome::Kind::Failed;
    } else if (ports.upload) {
      upload = ports.upload(*replay, *prepared.loaded);
    } else {
      // Nothing can be shared while uploads are not part of the program.
      upload = UploadOutcome{UploadOutcome::Kind::Skipped, 0, {}};
    }
    if (context.player_tracker) record_battle(*context.player_tracker, *replay);
  }

  if (replay->battle_report) {
    if (context.live_source && context.has_database) {
      // Starts out as success, so a program with no index port gets no warning below.
      std::expected<void, krev_core::ErrorReport> written;
      if (prepared.rows) {
        written = ports.queue_index_rows(std::move(*prepared.rows), prepared.constants_mismatch);
      } else if (prepared.rows_error) {
        written = std::unexpected(std::move(*prepared.rows_error));
      } else if (ports.index) {
        // The lock is exclusive because the port takes a mutable replay and may build its display
        // report.
        std::unique_lock lock(replay->lock);
        written = ports.index(*replay, *context.live_source, prepared.constants_mismatch);
      }
      if (!written) log->warn("failed to index replay: {}", written.error().to_string());
    }
    // The port starts the clan uploads, export and post only for a battle whose results are present. Its
    // failures are the outputs' own: the replay itself parsed and stays indexable.
    if (ports.after_index) {
      try {
        ports.after_index(*replay, prepared.build);
      } catch (const std::exception& error) {
        log->error("failed to write the outputs of replay {}: {}", path.string(), error.what());
      } catch (...) {
        log->error("failed to write the outputs of replay {}", path.string());
      }
    }
  }

  switch (upload.kind) {
    case UploadOutcome::Kind::Sent: return {Kind::Sent};
    case UploadOutcome::Kind::DeferredUntil: return {Kind::DeferredUntil, upload.deadline, std::nullopt};
    case UploadOutcome::Kind::Skipped:
      // Only a refusal for good needs the digest, so only it pays for hashing the file.
      if (upload.skip_reason != 0) {
        return {Kind::StableSkip, {}, ReplayFileIdentity::of(path, std::as_bytes(std::span(prepared.loaded->bytes)))};
      }
      return {Kind::NotShared};
    case UploadOutcome::Kind::Failed: break;
  }
  return {Kind::NotSent};
}

ParseAndIndexOutcome parse_and_index_replay(const fs::path& path, bool already_sent, BackgroundParseContext& context) {
  // Held through both halves, the read retries' waits included, so callers that share this lock
  // handle one replay at a time.
  std::lock_guard parse_lock(*context.parse_lock);
  return finish_replay_parse(path, already_sent, prepare_replay_parse(path, context), context);
}

}  // namespace quillhaven::task::indexing
