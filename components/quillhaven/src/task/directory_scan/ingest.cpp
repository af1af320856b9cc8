/*
 * Turns a finished directory scan into listed and indexed replays, and separately loads the row
 * summaries already held in the index. The read walks the scan's build groups, opens each replay,
 * indexes those not yet known, and sends listing entries in batches with a running position. One
 * bad replay is counted and logged rather than ending the run. The injected ports decide how
 * replays are opened, indexed and flushed, and replay_directory_reader picks their setup for each
 * folder. Queued index rows are flushed before the batch that mentions their replays.
 */
#include "quillhaven/task/directory_scan/ingest.hpp"
#include "quillhaven/state/listing/row_summary.hpp"

#include "krev_core/instant.hpp"
#include "krev_core/logging.hpp"
#include "krev_replays/replay_meta.hpp"
#include "quillhaven/data/game_data/loaded_game_data.hpp"
#include "quillhaven/state/listing/listing_entry.hpp"
#include "quillhaven/state/task/result_guard.hpp"
#include "quillhaven/task/indexing/replay_index.hpp"
#include "quillhaven/util/error/quillhaven_error.hpp"
#include "quillhaven/util/threads/thread.hpp"
#include "quillhaven_config/index/unindexable.hpp"
#include "quillhaven_config/tables/path_text.hpp"
#include "quillhaven_viewmodel/listing_row/header_summary.hpp"

#include <spdlog/spdlog.h>

#include <exception>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quillhaven::task::directory_scan {

namespace fs = std::filesystem;
namespace index = quillhaven_config::index;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kLogTarget = "quillhaven::task::replays";

std::string path_text(const fs::path& path) { return quillhaven_config::tables::path_to_text(path); }

// The name a folder's index source gets: its last component, or the whole path for a root.
std::string workspace_display_name(const fs::path& folder) {
  // A trailing separator leaves no filename, so "/games/replays/" is first cut to "/games/replays"
  // and yields "replays". For "/" nothing is cut, the filename is empty, and the full text "/" is
  // returned.
  fs::path trimmed = folder;
  if (!trimmed.has_filename() && trimmed.has_parent_path() && trimmed != trimmed.root_path()) {
    trimmed = trimmed.parent_path();
  }
  std::string name = trimmed.filename().string();
  return name.empty() ? folder.string() : name;
}

state::task::ListingEvent indexing_status(state::task::WorkspaceId workspace, std::uint64_t done, std::uint64_t total) {
  return state::task::ListingEvent{state::task::ListingEvent::Status{
      workspace, state::task::ListingState{state::task::ListingState::Listed{done, total}}}};
}

// NoVersion leaves the switch and shares the final return, so every path out of the function has a
// text.
std::string_view unversioned_reason(state::task::ScanItem::Kind kind) {
  switch (kind) {
    case state::task::ScanItem::Kind::NoBuild: return "its game version has no build number";
    case state::task::ScanItem::Kind::Panicked: return "reading its header failed unexpectedly";
    case state::task::ScanItem::Kind::NoVersion: break;
  }
  return "it carries no readable replay header or game version";
}

// A replay's metadata, read with its head and nothing more.
std::expected<krev_replays::ReplayMeta, std::string> read_listed_meta(const fs::path& path) {
  auto bytes = krev_replays::read_replay_meta_bytes(path);
  if (!bytes) return std::unexpected(bytes.error().to_string());
  // A view over the bytes, not a copy, so bytes must stay alive until the parse has finished.
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  auto meta = krev_replays::ReplayMeta::from_json(text);
  if (!meta) return std::unexpected(meta.error().to_string());
  return std::move(*meta);
}

void add_failures(state::task::IngestFailures& into, const state::task::IngestFailures& from) {
  for (const auto& [version, count] : from.missing_builds) into.missing_builds[version] += count;
  into.unreadable += from.unreadable;
  into.not_indexed += from.not_indexed;
}

}  // namespace

// Sorts a failed open into one of two counts. Only an error that carries ReplayBuildUnavailable
// with a version that parses is counted under that build; any other error, including one whose
// version text doesn't parse, counts as unreadable.
void record_open_failure(state::task::IngestFailures& failures, const krev_core::ErrorReport& error) {
  if (const auto* qh = error.find<util::error::QuillhavenError>()) {
    if (const auto* missing = std::get_if<util::error::quillhaven_errors::ReplayBuildUnavailable>(&qh->detail())) {
      if (auto version = krev_core::GameVersion::from_dotted_text(missing->version, missing->build)) {
        failures.missing_builds[*version] += 1;
        return;
      }
    }
  }
  failures.unreadable += 1;
}

// Ingests on the calling thread, one build group after another. Only a failure to register the
// index source is returned as an error; later trouble ends up in the failure counts or the log.
// Cancellation also returns a normal DirectoryIngested result, holding the counts gathered so far.
state::task::BackgroundTaskOutcome read_replay_directory(const data::game_data::LoadedGameData& game_data,
                                                         const quillhaven_config::db::DbPool& pool,
                                                         state::task::WorkspaceId workspace,
                                                         const state::task::DirectoryScanResult& scan,
                                                         const ListingProgress& progress, const IngestPorts& ports) {
  const auto log = krev_core::logging::get(kLogTarget);
  const fs::path& folder = scan.directory;
  // Every batch and index row below carries this source id, so nothing can go on without it.
  auto registered = index::ensure_index_source(pool, workspace_display_name(folder),
                                               index::IndexSourceKind::ImportedDir, folder, krev_core::Instant::now());
  if (!registered) {
    return std::unexpected(krev_core::ErrorReport("failed to resolve replay index source for " + folder.string() +
                                                  ": " + registered.error().to_string()));
  }
  const state::task::SourceId source = *registered;
  // A failed query is treated as an empty set: the ingest continues, and replays that already have
  // rows are then handed to the indexer again.
  std::unordered_set<std::string> indexed =
      index::replay_paths_of_source(pool, source).value_or(std::unordered_set<std::string>{});
  indexing::forget_gone_replays(pool, source, folder, indexed);
  index::Unindexable unindexable = index::load_unindexable(pool);

  // Counts only replays placed in a build group. With 10 grouped and 2 unversioned files the total
  // is 10, so progress can reach its end without the two that are never opened.
  std::uint64_t total = 0;
  for (const auto& [build, group] : scan.by_build) total += group.paths.size();
  std::uint64_t done = 0;
  state::task::IngestFailures failures;
  std::vector<fs::path> crashes;
  bool cancelled = false;
  // Cancellation is learned from a refused send and is never reset. The loops check the flag, so
  // work stops at the next replay or group rather than at once.
  auto send = [&](state::task::ListingEvent event) {
    if (!progress.send(std::move(event))) cancelled = true;
    return !cancelled;
  };
  // The rows queued so far go to the database before the listing hears of their replays.
  auto flush_rows = [&] {
    if (!ports.flush_index) return;
    if (auto flushed = ports.flush_index(); !flushed) {
      log->warn("{}", flushed.error().to_string());
    } else {
      // A successful flush returns a number that is added to the replays listed without an index
      // row; a failed flush is only logged.
      failures.not_indexed += *flushed;
    }
  };
  // A port can replace the availability check; otherwise the same test the scan uses is applied.
  auto available = [&](const krev_core::GameVersion& version) {
    return ports.available ? ports.available(version) : is_build_available(game_data.krev_data, version);
  };

  const std::uint64_t count = scan.by_build.size();
  std::uint64_t index_of_group = 0;
  for (const auto& [build, group] : scan.by_build) {
    if (cancelled) break;
    const std::uint64_t group_index = index_of_group++;
    const std::uint64_t group_size = group.paths.size();
    // Only decides whether a loading status is shown. A build that isn't available still goes on
    // to resolve, which has the final say.
    if (available(group.version)) {
      const auto& v = group.version;
      if (!send(state::task::ListingEvent{state::task::ListingEvent::Status{
              workspace, state::task::ListingState{state::task::ListingState::LoadingBuild{
                             v.major, v.minor, v.patch, v.build, group_index, count}}}})) {
        break;
      }
    }
    // Without its build none of the group can be opened, so the whole group is settled at once: 5
    // replays add 5 to that version's missing count and move done forward by 5.
    if (!game_data.krev_data.resolve(group.version)) {
      failures.missing_builds[group.version] += group_size;
      done += group_size;
      (void)send(indexing_status(workspace, done, total));
      continue;
    }

    // Failures and crashes are gathered per group and merged after its loop, which also happens
    // when the loop ends through cancellation.
    state::task::IngestFailures group_failures;
    std::vector<fs::path> group_crashes;
    std::unordered_map<fs::path, std::shared_ptr<const state::task::ListingEntry>> batch;
    Clock::time_point last_sent = Clock::now();
    for (std::size_t place = 0; place < group.paths.size() && !cancelled; ++place) {
      const fs::path& path = group.paths[place];
      // One-based position across all groups: with 20 replays done in earlier groups, place 4
      // gives 25.
      const std::uint64_t position = done + place + 1;

      // This mode takes the row from the file's metadata alone. The open step below is skipped, so
      // neither build data nor the indexer is touched.
      if (ports.headers_only) {
        if (auto meta = read_listed_meta(path)) {
          auto entry = std::make_shared<state::task::ListingEntry>();
          entry->header = quillhaven_viewmodel::listing_row::replay_header_summary(*meta);
          batch.insert_or_assign(path, std::move(entry));
        } else {
          group_failures.unreadable += 1;
          log->warn("skipping replay {}: {}", path.string(), meta.error());
        }
      }

      // Starts as an error so that the headers-only mode, which never assigns it, falls past the
      // block for opened replays. The failure check tests headers_only for the same reason, or
      // each such replay would be counted as unreadable.
      std::expected<std::pair<replay_parser::SharedReplay, data::game_data::SharedBuildData>, krev_core::ErrorReport>
          opened = std::unexpected(krev_core::ErrorReport("not opened"));
      bool open_panicked = false;
      // An exception here costs one replay. Uncaught, it would leave the function and lose the
      // rest of the folder.
      try {
        if (!ports.headers_only) opened = ports.open_replay(game_data.krev_data, path);
      } catch (...) {
        open_panicked = true;
        group_failures.unreadable += 1;
        log->warn("panic while reading replay {}, skipping it: {}", path.string(),
                  util::threads::panic_message(std::current_exception()));
      }
      if (!ports.headers_only && !open_panicked && !opened) {
        record_open_failure(group_failures, opened.error());
        log->warn("skipping replay {}: {}", path.string(), opened.error().to_string());
      }
      if (!open_panicked && opened) {
        auto& [replay, build_data] = *opened;
        std::uint32_t build_number = 0;
        bool mismatch = false;
        {
          // The build data is copied out under a short shared lock, which is released before the
          // replay's own lock is taken, so the two are never held together here.
          std::shared_lock lock(build_data->lock);
          build_number = build_data->data.build;
          mismatch = build_data->data.constants_mismatch;
        }
        // Three conditions must hold: an indexer is present, the path has no row yet, and the
        // replay isn't in the unindexable set. Otherwise the replay is still listed, just not
        // parsed for the index.
        const bool parse = ports.index && !indexed.contains(path_text(path)) && !unindexable.should_skip(path);
        if (parse) {
          // Exclusive, because clear_parse changes the replay. It stays held across indexing and
          // clearing, so no other holder of this lock sees the state in between, and clearing also
          // follows a failed or throwing index call.
          std::unique_lock lock(replay->lock);
          try {
            auto written = ports.index(*replay, build_number, mismatch, source, game_data);
            if (!written) {
              group_failures.not_indexed += 1;
              log->warn("listing replay {} without an index row: {}", path.string(), written.error().to_string());
            }
          } catch (...) {
            group_failures.not_indexed += 1;
            // Only a throw puts the replay forward for the unindexable set. An error returned by
            // the indexer is counted but not remembered, so a later ingest may try that replay
            // again.
            group_crashes.push_back(path);
            log->warn("panic while indexing replay {}, listing it anyway: {}", path.string(),
                      util::threads::panic_message(std::current_exception()));
          }
          // The listed replay keeps only its file and header.
          replay->clear_parse();
        }
        {
          // The exclusive lock above ended with its block. Taking a shared lock on the same mutex
          // while this thread still held it would be undefined and could deadlock.
          std::shared_lock lock(replay->lock);
          auto entry = std::make_shared<state::task::ListingEntry>();
          entry->header = quillhaven_viewmodel::listing_row::replay_header_summary(replay->file.meta);
          batch.insert_or_assign(path, std::move(entry));
        }
      }

      // Sends when enough rows have gathered or enough time has passed. With batch_rows at 50, the
      // 50th entry triggers a send, while slow replays go out in smaller batches once batch_period
      // is over.
      if (batch.size() >= ports.batch_rows || Clock::now() - last_sent >= ports.batch_period) {
        flush_rows();
        bool sent = false;
        // The period can run out with nothing to list, for instance after a run of unreadable
        // files. A plain status then keeps the position moving.
        if (batch.empty()) {
          sent = send(indexing_status(workspace, position, total));
        } else {
          // The exchange leaves a fresh empty map behind, so the next batch starts clean and no
          // entry is sent twice.
          sent = send(state::task::ListingEvent{
              state::task::ListingEvent::Batch{std::exchange(batch, {}), workspace, source, position, total}});
        }
        if (sent) last_sent = Clock::now();
      }
    }
    // Rows still queued are written even after a cancellation, whereas the unsent batch is dropped
    // then. Otherwise the remainder goes out with the position at the end of the group, which also
    // covers skipped replays at its tail.
    flush_rows();
    if (!cancelled) {
      if (batch.empty()) {
        (void)send(indexing_status(workspace, done + group_size, total));
      } else {
        (void)send(state::task::ListingEvent{
            state::task::ListingEvent::Batch{std::move(batch), workspace, source, done + group_size, total}});
      }
    }
    add_failures(failures, group_failures);
    crashes.insert(crashes.end(), group_crashes.begin(), group_crashes.end());
    done += group_size;
  }

  flush_rows();
  // The scan drops its reasons; each replay it could not place is named here, so no bad file goes unmentioned.
  for (const auto& item : scan.unversioned) {
    log->warn("skipping replay {}: {}", item.path.string(), unversioned_reason(item.kind));
  }
  // These files were in no group, so they enter the counts only here, after the last progress
  // event.
  failures.unreadable += scan.unversioned.size();

  bool changed = false;
  // mark stands on the left so that it runs for every path. With changed first, the short circuit
  // would skip all marks after the first one that returned true.
  for (const auto& path : crashes) changed = unindexable.mark(path) || changed;
  if (changed) {
    if (auto saved = index::save_unindexable(unindexable, pool); !saved) {
      log->warn("failed to persist unindexable replay set: {}", saved.error().to_string());
    }
  }

  if (const std::uint64_t skipped = failures.skipped(); skipped > 0) {
    std::uint64_t awaiting = 0;
    // Sums replays, while the map's size counts builds: 3 replays for one version and 2 for
    // another log as 5 awaiting 2 missing builds.
    for (const auto& [version, n] : failures.missing_builds) awaiting += n;
    log->warn("ingest of {} skipped {} replay(s): {} unreadable, {} awaiting {} missing build(s)", folder.string(),
              skipped, failures.unreadable, awaiting, failures.missing_builds.size());
  }
  if (failures.not_indexed > 0) {
    log->warn("ingest of {} listed {} replay(s) it could not index", folder.string(), failures.not_indexed);
  }
  return state::task::BackgroundTaskResult{
      state::task::BackgroundTaskResult::DirectoryIngested{workspace, source, failures}};
}

// Drops the paths and moves each summary into its own shared, read-only object, keeping the order
// in which the query's result is iterated. A source without rows gives an empty vector, not an
// error.
std::expected<std::vector<std::shared_ptr<const state::listing::ReplayRowSummary>>,
              quillhaven_config::index::IndexError>
query_indexed_row_summaries(const quillhaven_config::db::DbPool& pool, state::task::SourceId source) {
  auto found = quillhaven_config::index::query_row_summaries(pool, source);
  if (!found) return std::unexpected(std::move(found.error()));
  std::vector<std::shared_ptr<const state::listing::ReplayRowSummary>> rows;
  rows.reserve(found->size());
  for (auto& [path, summary] : *found) {
    rows.push_back(
        std::make_shared<const state::listing::ReplayRowSummary>(state::listing::ReplayRowSummary{std::move(summary)}));
  }
  return rows;
}

// Each path sends exactly one outcome through the guard. The generation isn't examined here; it
// travels back unchanged with the rows, so the receiver can tell which request they answer.
void load_row_summaries_thread(const quillhaven_config::db::DbPool& pool, state::task::SourceId source,
                               state::task::WorkspaceId workspace, std::uint64_t generation,
                               const QueryRowSummaries& query,
                               const util::ui_channel::UiSender<state::task::BackgroundTaskOutcome>& sender) {
  state::task::ResultGuard guard(sender, "loading replay details");
  if (!query) {
    guard.send(
        std::unexpected(krev_core::ErrorReport("failed to load replay row summaries: not available in this build")));
    return;
  }
  auto rows = query(pool, source);
  if (!rows) {
    guard.send(
        std::unexpected(krev_core::ErrorReport("failed to load replay row summaries: " + rows.error().to_string())));
    return;
  }
  guard.send(state::task::BackgroundTaskResult{
      state::task::BackgroundTaskResult::RowSummariesLoaded{std::move(*rows), generation, workspace}});
}

// Everything the thread needs is captured by value, because this function returns while the query
// may still be running.
state::task::BackgroundTask start_load_row_summaries(quillhaven_config::db::DbPool pool, state::task::SourceId source,
                                                     state::task::WorkspaceId workspace, std::uint64_t generation,
                                                     QueryRowSummaries query) {
  auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  util::threads::spawn_named_thread("load-row-summaries", [pool = std::move(pool), source, workspace, generation,
                                                           query = std::move(query), sender = std::move(sender)]() {
    load_row_summaries_thread(pool, source, workspace, generation, query, sender);
  });
  return state::task::BackgroundTask{
      state::task::BackgroundTaskKind{state::task::BackgroundTaskKind::LoadingRowSummaries{workspace}},
      std::move(receiver)};
}

// Returns a reader that keeps its own copy of the ports and can be called repeatedly. Each call
// checks its inputs, then chooses between listing only, indexing through a freshly bound indexer,
// and using the ports as given.
ReadReplayDirectory replay_directory_reader(IngestPorts ports) {
  return [ports = std::move(ports)](
             std::shared_ptr<const data::game_data::LoadedGameData> game_data, quillhaven_config::db::DbPool db_pool,
             std::shared_ptr<quillhaven_config::tables::Runtime> runtime, state::task::WorkspaceId workspace,
             std::shared_ptr<const ReplaySourceDescription> source,
             const ListingProgress& progress) -> state::task::BackgroundTaskOutcome {
    if (!game_data) return std::unexpected(krev_core::ErrorReport("no game data loaded, cannot read replay directory"));
    if (!source || !source->scan) {
      return std::unexpected(krev_core::ErrorReport("the replay directory was not scanned before its read"));
    }
    if (source->watched) {
      // The live watcher parses and indexes this folder's replays; the read only lists them.
      IngestPorts listing = ports;
      // Changed on a copy, so a later call for an unwatched folder still finds the indexer in
      // place.
      listing.headers_only = true;
      listing.index = nullptr;
      listing.flush_index = nullptr;
      return read_replay_directory(*game_data, db_pool, workspace, *source->scan, progress, listing);
    }
    // A supplied indexer takes precedence over binding one. The bound pair belongs to this call
    // alone and is released when the read returns.
    if (!ports.index && ports.bind_index && runtime) {
      IngestPorts bound = ports;
      auto [index, flush] = ports.bind_index(db_pool, std::move(runtime));
      bound.index = std::move(index);
      bound.flush_index = std::move(flush);
      return read_replay_directory(*game_data, db_pool, workspace, *source->scan, progress, bound);
    }
    // Also reached when no indexer is set and none can be bound, for example without a runtime.
    // Replays are then opened and listed, but no rows are written.
    return read_replay_directory(*game_data, db_pool, workspace, *source->scan, progress, ports);
  };
}

}  // namespace quillhaven::task::directory_scan
