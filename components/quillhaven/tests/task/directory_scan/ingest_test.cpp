/*
 * Runs replay folder ingestion end to end, over generated replay files and a freshly migrated
 * database, and checks what comes back, what is listed and what is logged. The fixture swaps in
 * ports that open replays without game parameters and pretend to index them, so a test can make a
 * chosen file crash or be refused. A folder is first scanned, then read with that scan, and the
 * listing events are drained from a queue once the read has returned. The fake index port stores
 * no rows, so tests that need an already indexed folder write rows through the sqlite3 shell,
 * using the names and source id the port recorded. The later tests call the thread bodies directly
 * and check that a failure still yields one answer.
 */
#include "quillhaven/task/directory_scan/ingest.hpp"
#include "quillhaven/state/listing/listing_entry.hpp"

#include "../../support/fake_gui.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/data/game_data/loaded_game_data.hpp"
#include "quillhaven/data/game_data/replay.hpp"
#include "quillhaven/util/error/quillhaven_error.hpp"
#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/index/unindexable.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>

namespace {

using namespace quillhaven;
using namespace quillhaven::task::directory_scan;
namespace fs = std::filesystem;
using krev_core::GameVersion;

// Fills `dir` by running the Python generator through the shell. With `count` left empty the
// script gets one argument and produces its mixed set of good and bad files; with a number, as in
// "40", the tests expect that many good replays. Both paths are wrapped in single quotes, so they
// must not contain one. The assertion returns from this helper alone: a failing script marks the
// test failed, but the caller carries on.
void make_replays(const fs::path& dir, const std::string& count = "") {
  const fs::path script =
      qh_test_paths::source_dir() / "components/quillhaven/tests/task/directory_scan/make_replays.py";
  const std::string command = "python3 '" + script.string() + "' '" + dir.string() + "' " + count;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The handle carries a build number over a null virtual path, which is enough for the registry to
// resolve a version to it; no game files stand behind it.
data::game_data::SharedBuildData build_handle(std::uint32_t build) {
  return std::make_shared<data::game_data::SharedBuild>(
      data::game_data::BuildData(build, dovuzeruro::data::VirtualPath(nullptr)));
}

// The real replay reader and registry; only the game parameters are left out, which the listing never reads.
IngestPorts::OpenReplay open_without_game_params() {
  // Each step can fail with its own error. A file that does not parse passes on the reader's
  // report and a bad version string gets a plain one, while a build the registry cannot supply
  // gets the dedicated unavailable error, built from the version and path.
  return [](const data::game_data::GameDataRegistry& registry, const fs::path& path)
             -> std::expected<std::pair<task::replay_parser::SharedReplay, data::game_data::SharedBuildData>,
                              krev_core::ErrorReport> {
    auto file = krev_replays::ReplayFile::from_file(path);
    if (!file) return std::unexpected(std::move(file.error()));
    // The version is taken from the metadata before `file` is moved into the replay below;
    // afterwards the metadata may no longer be read here.
    const auto version = GameVersion::try_from_client_exe(file->meta.clientVersionFromExe);
    if (!version) return std::unexpected(krev_core::ErrorReport("replay reports an unreadable client version"));
    auto build = registry.resolve(*version);
    if (!build) return std::unexpected(data::game_data::replay_build_unavailable_error(*version, path));
    return std::pair{std::make_shared<task::replay_parser::Replay>(std::move(*file), path, nullptr, nullptr),
                     std::move(*build)};
  };
}

struct Ingest : testing::Test {
  Ingest() {
    // Live loading fails for whatever build is asked for, so the one build the registry has is the
    // one set as current just below. A replay of build 95 therefore ends as a missing build
    // whatever is installed on the machine running the test.
    game_data.krev_data.load_live =
        [](const fs::path&, std::uint32_t build, std::string_view, std::shared_ptr<const std::string>,
           std::optional<GameVersion>) -> std::expected<data::game_data::BuildData, krev_core::ErrorReport> {
      return std::unexpected(krev_core::ErrorReport("build " + std::to_string(build) + " is not installed"));
    };
    game_data.krev_data.set_current(100, build_handle(100));
    ports.open_replay = open_without_game_params();
    // Must agree with the registry set up above: build 100 is the one that resolves, so it is the
    // one reported available.
    ports.available = [](const GameVersion& v) { return v.build == 100; };
    // Stands in for the index write. It notes the file name and source before deciding the result,
    // so `indexed` holds attempts, including those that then throw or are refused. The lock keeps
    // these notes consistent if replays are indexed from several threads. Nothing reaches the
    // database, so a later ingest finds the same replays unindexed unless the test inserts rows.
    ports.index = [this](task::replay_parser::Replay& replay, std::uint32_t build, bool, state::task::SourceId source,
                         const data::game_data::LoadedGameData&) -> std::expected<void, krev_core::ErrorReport> {
      std::lock_guard lock(mutex);
      indexed.push_back(replay.path->filename().string());
      EXPECT_EQ(build, 100U);
      last_source = source;
      // Throwing and returning an error are kept apart on purpose: a refused write is counted as
      // not indexed, while a crash also marks the file as unindexable.
      if (replay.path->filename() == crash) throw std::runtime_error("decoder blew up");
      if (replay.path->filename() == refuse) return std::unexpected(krev_core::ErrorReport("index write failed"));
      return {};
    };
  }

  // Builds the scan that a read takes as input. Directory iteration has no defined order, so the
  // paths are sorted to give each run the same job list. The receiver stays alive across the call
  // but is not drained, so events sent during the scan are dropped with it and do not mix with
  // those of the read.
  state::task::DirectoryScanResult scan_of(const fs::path& folder) {
    std::vector<fs::path> jobs;
    for (const auto& entry : fs::directory_iterator(folder)) jobs.push_back(entry.path());
    std::sort(jobs.begin(), jobs.end());
    util::ui_channel::UiReceiver<state::task::ListingEvent> sink(
        std::make_shared<util::ui_channel::UiQueue<state::task::ListingEvent>>());
    const ListingProgress progress(sink.queue(), qh_test::make_fake_gui(), task::directory_scan::SCAN_PROGRESS_PERIOD);
    return std::move(*run_directory_scan(folder, jobs, ports.available, progress, state::task::WorkspaceId{1}, 4));
  }

  // Scans and then reads `folder`, returning the outcome with the events of the read alone. The
  // scan is made anew on each call, so files removed or touched between two calls are seen by the
  // second. With `closed` set the returned event list is empty by construction and says nothing
  // about what was sent.
  std::pair<state::task::BackgroundTaskOutcome, std::vector<state::task::ListingEvent>> ingest(const fs::path& folder,
                                                                                               bool closed = false) {
    const auto scan = scan_of(folder);
    auto gui = qh_test::make_fake_gui();
    util::ui_channel::UiReceiver<state::task::ListingEvent> receiver(
        std::make_shared<util::ui_channel::UiQueue<state::task::ListingEvent>>());
    const ListingProgress progress(receiver.queue(), gui, task::directory_scan::SCAN_PROGRESS_PERIOD);
    // Replacing the receiver has to come after `progress` has taken the queue: the sending side
    // then holds a queue whose receiver is gone, which is how a closed window looks to the read.
    if (closed) receiver = util::ui_channel::UiReceiver<state::task::ListingEvent>(nullptr);
    auto outcome = read_replay_directory(game_data, db, state::task::WorkspaceId{1}, scan, progress, ports);
    std::vector<state::task::ListingEvent> events;
    if (!closed) {
      // `std::get<0>` throws if a message holds another alternative, so an unexpected kind of
      // message fails the test instead of being skipped.
      for (auto& message : receiver.drain(gui)) events.push_back(std::move(std::get<0>(message)));
    }
    return {std::move(outcome), std::move(events)};
  }

  // Collects names from batch events and ignores status events. Being a set, it hides a replay
  // listed twice; tests that care about the number of rows sent look at the batch sizes instead.
  static std::set<std::string> listed_names(const std::vector<state::task::ListingEvent>& events) {
    std::set<std::string> out;
    for (const auto& event : events) {
      if (const auto* batch = std::get_if<state::task::ListingEvent::Batch>(&event.value)) {
        for (const auto& [path, entry] : batch->entries) out.insert(path.filename().string());
      }
    }
    return out;
  }

  // Declared before `db` because the database file lives inside it. Members are destroyed in
  // reverse order, so the pool is gone before the directory is removed.
  krev_core::TempDir dir;
  quillhaven_config::db::DbPool db = quillhaven_config::db::open_database_and_migrate(dir.path() / "q.db").value();
  data::game_data::LoadedGameData game_data{
      data::game_data::GameDataRegistry("/nowhere", "en", ""), {}, {}, {}, {}, {}, {}, false};
  IngestPorts ports;
  std::mutex mutex;
  // File names in the order the index port was called. Tests clear it between ingests so that the
  // second run can be judged alone.
  std::vector<std::string> indexed;
  // The id under which the folder was registered, known once the port has been called at least
  // once. Tests reuse it to write rows that belong to the same source.
  state::task::SourceId last_source;
  std::string crash;
  std::string refuse;
};

// Each file of the mixed set ends in one of three ways: skipped as unreadable, skipped for a
// missing build, or listed. A refused index write does not remove a replay from the listing, so
// good_b counts as not indexed and still appears among the listed names.
TEST_F(Ingest, AFolderOfBadFilesIndexesTheGoodOnesAndCountsEveryOtherWithItsReason) {
  const fs::path folder = dir.path() / "replays";
  make_replays(folder);
  refuse = "good_b.krevreplay";
  // Must exist before the ingest runs, since the messages checked at the end are those captured
  // while it is alive.
  qh_test::LogCapture log({"quillhaven::task::replays"});
  auto [outcome, events] = ingest(folder);

  ASSERT_TRUE(outcome.has_value()) << outcome.error().to_string();
  const auto& ingested = std::get<state::task::BackgroundTaskResult::DirectoryIngested>(outcome->value);
  EXPECT_EQ(ingested.workspace, state::task::WorkspaceId{1});
  EXPECT_EQ(ingested.source, last_source);
  // Seven heads without a usable version and the cut-off packet section; build 95 is not installed.
  EXPECT_EQ(ingested.failures.unreadable, 8U);
  EXPECT_EQ(ingested.failures.missing_builds, (std::map<GameVersion, std::uint64_t>{{GameVersion{0, 11, 3, 95}, 1}}));
  EXPECT_EQ(ingested.failures.not_indexed, 1U);
  EXPECT_EQ(listed_names(events), (std::set<std::string>{"good_a.krevreplay", "good_b.krevreplay"}));
  EXPECT_EQ(std::set<std::string>(indexed.begin(), indexed.end()),
            (std::set<std::string>{"good_a.krevreplay", "good_b.krevreplay"}));

  // The listed rows carry their header summaries.
  for (const auto& event : events) {
    if (const auto* batch = std::get_if<state::task::ListingEvent::Batch>(&event.value)) {
      for (const auto& [path, entry] : batch->entries) {
        EXPECT_EQ(entry->header.build, std::optional<std::uint32_t>(100));
        EXPECT_EQ(entry->header.map_name, "spaces/01_sample_strait");
      }
    }
  }
  const auto messages = log.messages();
  // Matches by prefix because the tail of a message can carry error text from the reader or the
  // index, which this test does not pin down.
  auto logged = [&](const std::string& prefix) {
    return std::any_of(messages.begin(), messages.end(), [&](const auto& m) { return m.starts_with(prefix); });
  };
  EXPECT_TRUE(logged("skipping replay " + (folder / "corrupt.krevreplay").string() + ": "));
  EXPECT_TRUE(logged("skipping replay " + (folder / "empty.krevreplay").string() + ": it carries no readable"));
  EXPECT_TRUE(logged("skipping replay " + (folder / "zero_build.krevreplay").string() + ": its game version has"));
  EXPECT_TRUE(logged("listing replay " + (folder / "good_b.krevreplay").string() + " without an index row: "));
  // The nine skipped are the 8 unreadable plus the 1 whose build is missing. good_b is not among
  // them, as it was listed; the next line reports it separately.
  EXPECT_TRUE(
      logged("ingest of " + folder.string() + " skipped 9 replay(s): 8 unreadable, 1 awaiting 1 missing build(s)"));
  EXPECT_TRUE(logged("ingest of " + folder.string() + " listed 1 replay(s) it could not index"));
}

TEST_F(Ingest, FortyQuickReplaysGoOutInBatchesOfSixteen) {
  const fs::path folder = dir.path() / "many";
  make_replays(folder, "40");
  auto [outcome, events] = ingest(folder);
  ASSERT_TRUE(outcome.has_value());
  // Each tuple is the batch size, the running count after that batch, and the total. For 40
  // replays that gives 16 with 16 of 40 done, 16 with 32 done, and a last short batch of 8 that
  // reaches 40.
  std::vector<std::tuple<std::size_t, std::uint64_t, std::uint64_t>> batches;
  for (const auto& event : events) {
    if (const auto* batch = std::get_if<state::task::ListingEvent::Batch>(&event.value))
      batches.emplace_back(batch->entries.size(), batch->first, batch->second);
  }
  EXPECT_EQ(batches, (std::vector<std::tuple<std::size_t, std::uint64_t, std::uint64_t>>{
                         {16, 16, 40}, {16, 32, 40}, {8, 40, 40}}));
  // The group's build was announced first.
  const auto& first = std::get<state::task::ListingEvent::Status>(events.front().value);
  EXPECT_EQ(first.state, (state::task::ListingState{state::task::ListingState::LoadingBuild{0, 11, 4, 100, 0, 1}}));

  // A second ingest finds every replay in the index and lists them without parsing. The rows go in
  // through the sqlite3 shell, whose foreign keys are off, so no match rows are needed.
  std::string rows;
  // One row per replay, under the source id the first ingest used and with the full path, so the
  // second read can match each file to its record. All rows share arena 1, which does not matter
  // to the listing.
  for (const auto& name : indexed) {
    rows +=
        "INSERT INTO replay_record (arena_id, source_id, replay_path, outcome, results_available, indexed_at) "
        "VALUES (1, " +
        std::to_string(last_source.value) + ", '" + (folder / name).string() + "', 'Win', 1, 0);";
  }
  // The SQL itself contains single quotes, so the shell argument is wrapped in double quotes here,
  // unlike the single-quoted paths.
  const std::string insert = "sqlite3 '" + (dir.path() / "q.db").string() + "' \"" + rows + "\"";
  ASSERT_EQ(std::system(insert.c_str()), 0);
  // Cleared so that an empty vector after the second ingest proves the index port was not called
  // again.
  indexed.clear();
  auto [again, again_events] = ingest(folder);
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(indexed.empty());
  EXPECT_EQ(listed_names(again_events).size(), 40U);
}

// Reading the folder again drops the index records of its replays that are gone, and only those: a record of
// another folder, and the battle another replay still records, stay. The rows go in through the sqlite3 shell.
TEST_F(Ingest, AReadOfTheFolderAgainDropsTheRecordsOfReplaysGoneFromIt) {
  const fs::path folder = dir.path() / "few";
  make_replays(folder, "3");
  auto [outcome, events] = ingest(folder);
  ASSERT_TRUE(outcome.has_value());
  // An assertion and not an expectation, because `indexed[0]` and `indexed[1]` are read further
  // down.
  ASSERT_EQ(indexed.size(), 3U);
  const std::string source = std::to_string(last_source.value);
  // Two records are set up for arena 2: one in this folder for a file that does not exist, one in
  // source 99. Dropping the first must not take the arena 2 match with it, since source 99 still
  // refers to it.
  std::string rows =
      "INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group) VALUES "
      "(1, 1, 'm', 'g', 't', 'p'), (2, 2, 'm', 'g', 't', 'p');"
      "INSERT INTO index_source VALUES (99, 'other', 'imported_dir', '/other', 0);"
      "INSERT INTO replay_record (arena_id, source_id, replay_path, outcome, results_available, indexed_at) VALUES "
      "(2, " +
      source + ", '" + (folder / "gone.krevreplay").string() + "', 'win', 1, 0), (2, 99, '/other/" + indexed[0] +
      "', 'win', 1, 0);";
  for (const auto& name : indexed) {
    rows +=
        "INSERT INTO replay_record (arena_id, source_id, replay_path, outcome, results_available, indexed_at) "
        "VALUES (1, " +
        source + ", '" + (folder / name).string() + "', 'win', 1, 0);";
  }
  const std::string db_path = (dir.path() / "q.db").string();
  ASSERT_EQ(std::system(("sqlite3 '" + db_path + "' \"" + rows + "\"").c_str()), 0);
  // Removed after its row is written and before the next scan, so this replay is indexed but gone.
  // Together with gone.krevreplay that makes two stale records out of the folder's four.
  fs::remove(folder / indexed[1]);
  indexed.clear();
  auto [again, again_events] = ingest(folder);
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(indexed.empty());
  EXPECT_EQ(listed_names(again_events).size(), 2U);
  const std::string check = "sqlite3 '" + db_path +
                            "' 'SELECT source_id, arena_id, COUNT(*) FROM replay_record GROUP BY source_id, arena_id; "
                            "SELECT arena_id FROM indexed_match;'";
  std::FILE* pipe = ::popen(check.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[512];
  // Reads until `fread` returns 0, which covers both the end of the output and a read error. The
  // exit status from `pclose` then shows whether the query itself succeeded.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0);
  // Of the folder's four records, gone.krevreplay and the deleted file are dropped, leaving 2 for
  // arena 1. The record of source 99 remains, and both matches stay because each is still referred
  // to.
  EXPECT_EQ(out, source + "|1|2\n99|2|1\n1\n2\n");
}

// The live folder's replays are parsed and indexed by its watcher: the read of a watched folder lists each
// from its head, opening and parsing none, and counts only what has no readable head.
TEST_F(Ingest, AWatchedFolderIsListedFromItsHeadsAloneWithoutParsingAny) {
  const fs::path folder = dir.path() / "replays";
  make_replays(folder);
  bool opened = false;
  // Replaced before the reader is built from `ports`. It sets the flag and fails, so a single
  // attempt to open a file shows up both in `opened` and in the failure counts.
  ports.open_replay = [&](const data::game_data::GameDataRegistry&, const fs::path&)
      -> std::expected<std::pair<task::replay_parser::SharedReplay, data::game_data::SharedBuildData>,
                       krev_core::ErrorReport> {
    opened = true;
    return std::unexpected(krev_core::ErrorReport("a watched folder's replay was opened"));
  };
  auto description = std::make_shared<task::directory_scan::ReplaySourceDescription>();
  // The description shares ownership of the scan, so the same scan serves the watched read and the
  // unwatched one after it.
  description->scan = std::make_shared<const state::task::DirectoryScanResult>(scan_of(folder));
  description->watched = true;
  auto gui = qh_test::make_fake_gui();
  util::ui_channel::UiReceiver<state::task::ListingEvent> receiver(
      std::make_shared<util::ui_channel::UiQueue<state::task::ListingEvent>>());
  const ListingProgress progress(receiver.queue(), gui, task::directory_scan::SCAN_PROGRESS_PERIOD);
  const auto outcome = task::directory_scan::replay_directory_reader(ports)(
      std::make_shared<const data::game_data::LoadedGameData>(game_data), db, nullptr, state::task::WorkspaceId{0},
      description, progress);
  std::vector<state::task::ListingEvent> events;
  for (auto& message : receiver.drain(gui)) events.push_back(std::move(std::get<0>(message)));

  ASSERT_TRUE(outcome.has_value()) << outcome.error().to_string();
  const auto& ingested = std::get<state::task::BackgroundTaskResult::DirectoryIngested>(outcome->value);
  EXPECT_FALSE(opened);
  EXPECT_TRUE(indexed.empty());
  // The cut-off packet section is the watcher's to find: its head is whole, so it is listed.
  EXPECT_EQ(listed_names(events),
            (std::set<std::string>{"good_a.krevreplay", "good_b.krevreplay", "corrupt.krevreplay"}));
  // One fewer than the 8 of the read that opens files: the replay with the cut-off packet section
  // has a readable head, so it moves from the unreadable count to the list.
  EXPECT_EQ(ingested.failures.unreadable, 7U);
  EXPECT_EQ(ingested.failures.not_indexed, 0U);
  for (const auto& event : events) {
    if (const auto* batch = std::get_if<state::task::ListingEvent::Batch>(&event.value)) {
      for (const auto& [path, entry] : batch->entries) EXPECT_EQ(entry->header.map_name, "spaces/01_sample_strait");
    }
  }

  // The same folder unwatched is opened and parsed as before.
  description->watched = false;
  (void)task::directory_scan::replay_directory_reader(ports)(
      std::make_shared<const data::game_data::LoadedGameData>(game_data), db, nullptr, state::task::WorkspaceId{0},
      description, progress);
  // The replacement port refuses each file, so the second read lists nothing worth checking; the
  // flag alone shows that clearing `watched` brings back the opening of replays.
  EXPECT_TRUE(opened);
}

TEST_F(Ingest, ACrashingReplayIsUnindexableUntilItChanges) {
  const fs::path folder = dir.path() / "replays";
  make_replays(folder);
  crash = "good_a.krevreplay";
  // Wraps the fixture's port. `inner` is copied out before the assignment replaces `ports.index`,
  // so the wrapper calls the old function and not itself. An exception from `inner` passes
  // straight through, which keeps the crash a crash; a success is turned into an error.
  ports.index = [inner = ports.index, this](task::replay_parser::Replay& replay, std::uint32_t build, bool mismatch,
                                            state::task::SourceId source, const data::game_data::LoadedGameData& data) {
    // Nothing is written, so every run finds the replays unindexed.
    auto result = inner(replay, build, mismatch, source, data);
    return result ? std::unexpected(krev_core::ErrorReport("not written")) : result;
  };
  auto [first, first_events] = ingest(folder);
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(listed_names(first_events).contains(crash));  // listed anyway
  // The mark is loaded back from the database, so it outlasts the ingest that made it and can be
  // honoured by the next one.
  EXPECT_TRUE(quillhaven_config::index::load_unindexable(db).should_skip(folder / crash));

  indexed.clear();
  auto [second, second_events] = ingest(folder);
  // Zero attempts in the second run, although the file is still listed: the mark stops the
  // indexing, not the listing.
  EXPECT_EQ(std::count(indexed.begin(), indexed.end(), crash), 0);
  EXPECT_TRUE(listed_names(second_events).contains(crash));

  // Access and modification time are both set to a fixed moment, while the content stays the same.
  // The changed file time is enough to lift the mark, so the third ingest tries the file exactly
  // once more.
  const struct timespec later[2] = {{2'000'000'000, 0}, {2'000'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (folder / crash).c_str(), later, 0), 0);
  indexed.clear();
  (void)ingest(folder);
  EXPECT_EQ(std::count(indexed.begin(), indexed.end(), crash), 1);
}

TEST_F(Ingest, AClosedEventChannelCancelsButStillGivesTheResult) {
  const fs::path folder = dir.path() / "many";
  make_replays(folder, "40");
  auto [outcome, events] = ingest(folder, true);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_TRUE(indexed.empty());  // cancelled at the build announcement, before any replay
  // Cancelling is not reported as an error: the outcome still holds a regular ingest result, just
  // without any replay having been indexed.
  EXPECT_TRUE(std::holds_alternative<state::task::BackgroundTaskResult::DirectoryIngested>(outcome->value));
}

TEST(RecordOpenFailure, MissingBuildsCountUnderTheirVersionElseUnreadable) {
  struct Case {
    std::string version;
    std::uint32_t build;
    // The version the failure should be counted under; no value means it should count as
    // unreadable instead.
    std::optional<GameVersion> counted;
  };
  // A third part that is not a number or is absent becomes 0, and blanks around parts are
  // accepted: "13.5.x" with build 77 counts as 13.5.0, and " 14 . 1 " with build 9 as 14.1.0. A
  // version with no number at all, or a build of 0, cannot name a build to wait for and falls back
  // to unreadable.
  for (const Case& c : {Case{"13.5.x", 77, GameVersion{13, 5, 0, 77}}, Case{"x", 77, std::nullopt},
                        Case{"13.5.2", 0, std::nullopt}, Case{" 14 . 1 ", 9, GameVersion{14, 1, 0, 9}}}) {
    state::task::IngestFailures failures;
    util::error::QuillhavenError unavailable(
        util::error::quillhaven_errors::ReplayBuildUnavailable{c.build, c.version, {}});
    // The typed error is wrapped in a report with context text, so the count depends on finding
    // the type inside the report, not on its wording.
    record_open_failure(failures, krev_core::ErrorReport::from(std::move(unavailable), "replay build unavailable"));
    if (c.counted) {
      EXPECT_EQ(failures.missing_builds, (std::map<GameVersion, std::uint64_t>{{*c.counted, 1}})) << c.version;
      EXPECT_EQ(failures.unreadable, 0U);
    } else {
      EXPECT_TRUE(failures.missing_builds.empty()) << c.version;
      EXPECT_EQ(failures.unreadable, 1U);
    }
  }
  state::task::IngestFailures other;
  // A report made from plain text carries no typed build error, so it lands in the unreadable
  // count.
  record_open_failure(other, krev_core::ErrorReport("path: /r/x: no such file"));
  EXPECT_EQ(other.unreadable, 1U);
}

TEST_F(Ingest, AnUnregistrableFolderFailsBeforeAnyEvent) {
  state::task::DirectoryScanResult scan;
  scan.directory = "";
  auto gui = qh_test::make_fake_gui();
  util::ui_channel::UiReceiver<state::task::ListingEvent> receiver(
      std::make_shared<util::ui_channel::UiQueue<state::task::ListingEvent>>());
  const ListingProgress progress(receiver.queue(), gui, task::directory_scan::SCAN_PROGRESS_PERIOD);
  // Dropping the index tables makes the registration fail.
  const std::string drop = "sqlite3 '" + (dir.path() / "q.db").string() + "' 'DROP TABLE index_source;'";
  // The table is dropped after the fixture has opened and migrated the database, so the pool is
  // valid and the failure comes from registering the folder.
  ASSERT_EQ(std::system(drop.c_str()), 0);
  auto outcome = read_replay_directory(game_data, db, state::task::WorkspaceId{1}, scan, progress, ports);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_TRUE(outcome.error().to_string().starts_with("failed to resolve replay index source for : "))
      << outcome.error().to_string();
  // Registration comes before the first status or batch, so a failed one leaves the queue empty
  // and the listing sees no half-started read.
  EXPECT_TRUE(receiver.drain(gui).empty());
}

}  // namespace

namespace {

using namespace quillhaven;
using namespace quillhaven::task::directory_scan;

// Runs a thread body on the calling thread and returns the outcomes it sent. Exceptions that
// escape the body are swallowed, so they show up as a missing answer; callers therefore check for
// exactly one outcome. The sender is released before draining, and the `SenderGone` message this
// can leave in the queue is filtered out.
std::vector<state::task::BackgroundTaskOutcome> run_thread_body(
    const std::function<void(const util::ui_channel::UiSender<state::task::BackgroundTaskOutcome>&)>& body) {
  auto gui = qh_test::make_fake_gui();
  auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  try {
    body(sender);
  } catch (...) {
  }
  { auto released = std::move(sender); }
  std::vector<state::task::BackgroundTaskOutcome> out;
  for (auto& message : receiver.drain(gui)) {
    if (!std::holds_alternative<util::ui_channel::SenderGone>(message)) out.push_back(std::move(std::get<0>(message)));
  }
  return out;
}

TEST(DirectoryThreads, AThrowingReadOrScanStillAnswersWithAnError) {
  krev_core::TempDir dir;
  auto pool = quillhaven_config::db::open_database_and_migrate(dir.path() / "q.db").value();
  auto gui = qh_test::make_fake_gui();
  const task::directory_scan::ScanDirectoryHandles handles{pool, nullptr, nullptr, gui};
  util::ui_channel::UiReceiver<state::task::ListingEvent> sink(
      std::make_shared<util::ui_channel::UiQueue<state::task::ListingEvent>>());
  const ListingProgress progress(sink.queue(), gui, task::directory_scan::SCAN_PROGRESS_PERIOD);
  // The generic parameter pack lets the lambda fit the port's signature without spelling it out,
  // and the return type must be written because the body never returns a value.
  const ReadReplayDirectory throwing_read = [](auto&&...) -> state::task::BackgroundTaskOutcome {
    throw std::runtime_error("boom");
  };
  auto read = run_thread_body([&](const auto& sender) {
    read_directory_thread(handles, progress, sender, state::task::WorkspaceId{1}, nullptr, throwing_read);
  });
  ASSERT_EQ(read.size(), 1U);
  // The exception's own text does not appear: the answer is a fixed message saying that the read
  // ended without a result.
  EXPECT_EQ(read[0].error().to_string(), "reading the replay directory ended without a result");

  const RunDirectoryScan throwing_scan = [](auto&&...) -> std::unique_ptr<state::task::DirectoryScanResult> {
    throw std::runtime_error("boom");
  };
  auto scan = run_thread_body([&](const auto& sender) {
    scan_directory_thread(nullptr, dir.path(), progress, sender, state::task::WorkspaceId{1}, throwing_scan);
  });
  ASSERT_EQ(scan.size(), 1U);
  EXPECT_FALSE(scan[0].has_value());
}

TEST(RowSummaries, AnswersWithTheRowsOfTheRequestOrTheError) {
  krev_core::TempDir dir;
  auto pool = quillhaven_config::db::open_database_and_migrate(dir.path() / "q.db").value();
  // Source 9 is the failing case; other ids give three null entries, which is enough because the
  // test looks at their number and not at their content.
  const QueryRowSummaries rows = [](const quillhaven_config::db::DbPool&, state::task::SourceId source)
      -> std::expected<std::vector<std::shared_ptr<const state::listing::ReplayRowSummary>>,
                       quillhaven_config::index::IndexError> {
    if (source.value == 9) return std::unexpected(quillhaven_config::index::IndexError{});
    return std::vector<std::shared_ptr<const state::listing::ReplayRowSummary>>(3);
  };
  auto ok = run_thread_body([&](const auto& sender) {
    load_row_summaries_thread(pool, state::task::SourceId{2}, state::task::WorkspaceId{4}, 17, rows, sender);
  });
  ASSERT_EQ(ok.size(), 1U);
  const auto& loaded = std::get<state::task::BackgroundTaskResult::RowSummariesLoaded>(ok[0]->value);
  EXPECT_EQ(loaded.summaries.size(), 3U);
  // The generation and workspace come back as they were passed in, 17 and 4, which ties an answer
  // to the request it belongs to.
  EXPECT_EQ(loaded.generation, 17U);
  EXPECT_EQ(loaded.workspace, state::task::WorkspaceId{4});
  auto failed = run_thread_body([&](const auto& sender) {
    load_row_summaries_thread(pool, state::task::SourceId{9}, state::task::WorkspaceId{4}, 18, rows, sender);
  });
  ASSERT_EQ(failed.size(), 1U);
  EXPECT_TRUE(failed[0].error().to_string().starts_with("failed to load replay row summaries: "));
}

}  // namespace
