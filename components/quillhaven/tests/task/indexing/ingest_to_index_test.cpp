// The whole path of a replays folder: the scan and read jobs over real replay files, through the replay
// parser and the index writer, into a migrated database that the sqlite3 shell then reads.

#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/task/directory_scan/directory_scan.hpp"
#include "quillhaven/task/directory_scan/ingest.hpp"
#include "quillhaven/task/directory_scan/listing.hpp"
#include "quillhaven/task/directory_scan/scan.hpp"
#include "quillhaven/task/indexing/index_writer.hpp"
#include "quillhaven/task/indexing/reconcile.hpp"
#include "quillhaven/task/replay_parser/registry_session.hpp"

#include "../../support/fake_gui.hpp"
#include "../replay_parser/sample_build.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/task/directory_scan/scan_directory.hpp"
#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/index/sources.hpp"
#include "quillhaven_config/tables/blocking.hpp"
#include "quillhaven_config/tables/path_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quillhaven;

// The shell's answer to one query, its lines joined by '\n'.
std::string sqlite(const fs::path& db, const std::string& query) {
  const std::string command = "sqlite3 -readonly '" + db.string() + "' \"" + query + "\"";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "<no shell>";
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << command;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_bytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

template <class T>
std::vector<T> drain(util::ui_channel::UiReceiver<T>& receiver, const util::ui_channel::GuiHandle& gui) {
  std::vector<T> out;
  for (auto& message : receiver.drain(gui)) out.push_back(std::move(std::get<0>(message)));
  return out;
}

TEST(IngestToIndex, SampleReplaysAreListedAndIndexedWhileBadFilesAreCountedWithTheirReason) {
  krev_core::TempDir dir;
  const fs::path folder = dir.path() / "replays";
  fs::create_directories(folder);
  std::set<std::string> good;
  for (const auto& sample : qh_test_paths::sample_replays()) {
    fs::copy_file(sample, folder / sample.filename());
    good.insert(sample.filename().string());
  }
  ASSERT_EQ(good.size(), 4U);
  // A replay the game stopped writing half way: its head reads, its packet section does not.
  const std::string whole = file_bytes(qh_test_paths::sample_replays().front());
  write_bytes(folder / "20260406_120000_truncated.krevreplay", whole.substr(0, whole.size() / 2));
  // A file of another program that carries the replay extension.
  write_bytes(folder / "20260406_130000_foreign.krevreplay", std::string(4096, 'x'));
  write_bytes(folder / "20260406_140000_empty.krevreplay", "");

  const fs::path db_path = dir.path() / "q.db";
  auto pool = quillhaven_config::db::open_database_and_migrate(db_path);
  ASSERT_TRUE(pool.has_value());
  const auto runtime = quillhaven_config::tables::Runtime::multi_thread(2);
  const auto game_data = std::make_shared<const data::game_data::LoadedGameData>(
      data::game_data::LoadedGameData{task::replay_parser::testing::sample_registry(), {}, {}, {}, {}, {}, {}, false});
  const util::ui_channel::GuiHandle gui = qh_test::make_fake_gui();
  const state::task::WorkspaceId workspace{1};

  // The scan job.
  util::ui_channel::UiReceiver<state::task::ListingEvent> scan_events(
      std::make_shared<util::ui_channel::UiQueue<state::task::ListingEvent>>());
  const task::directory_scan::ListingProgress scan_progress(scan_events.queue(), gui,
                                                            task::directory_scan::SCAN_PROGRESS_PERIOD);
  auto [scan_sender, scan_results] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  task::directory_scan::scan_directory_thread(game_data, folder, scan_progress, scan_sender, workspace,
                                              task::directory_scan::directory_scan_runner());
  auto scanned = drain(scan_results, gui);
  ASSERT_EQ(scanned.size(), 1U);
  ASSERT_TRUE(scanned[0].has_value()) << scanned[0].error().to_string();
  auto& scan = std::get<state::task::BackgroundTaskResult::DirectoryScanned>(scanned[0]->value);
  ASSERT_TRUE(scan.result);
  EXPECT_EQ(scan.result->total, 7U);
  // The foreign and the empty file have no version to group them under.
  std::set<std::string> unversioned;
  for (const auto& item : scan.result->unversioned) {
    EXPECT_EQ(item.kind, state::task::ScanItem::Kind::NoVersion) << item.path;
    unversioned.insert(item.path.filename().string());
  }
  EXPECT_EQ(unversioned,
            (std::set<std::string>{"20260406_130000_foreign.krevreplay", "20260406_140000_empty.krevreplay"}));

  // The read job, with the index writer the application wires.
  task::directory_scan::IngestPorts ports;
  ports.bind_index = task::indexing::directory_read_index;
  auto description = std::make_shared<task::directory_scan::ReplaySourceDescription>();
  description->scan = std::shared_ptr<const state::task::DirectoryScanResult>(std::move(scan.result));
  util::ui_channel::UiReceiver<state::task::ListingEvent> read_events(
      std::make_shared<util::ui_channel::UiQueue<state::task::ListingEvent>>());
  const task::directory_scan::ListingProgress read_progress(read_events.queue(), gui,
                                                            task::directory_scan::SCAN_PROGRESS_PERIOD);
  auto [read_sender, read_results] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  qh_test::LogCapture log({"quillhaven::task::replays"});
  task::directory_scan::read_directory_thread(
      task::directory_scan::ScanDirectoryHandles{*pool, game_data, runtime, gui}, read_progress, read_sender, workspace,
      description, task::directory_scan::replay_directory_reader(ports));

  auto read = drain(read_results, gui);
  ASSERT_EQ(read.size(), 1U);
  ASSERT_TRUE(read[0].has_value()) << read[0].error().to_string();
  const auto& ingested = std::get<state::task::BackgroundTaskResult::DirectoryIngested>(read[0]->value);
  // The truncated, foreign and empty files could not be read; every sample was indexed.
  EXPECT_EQ(ingested.failures.unreadable, 3U);
  EXPECT_TRUE(ingested.failures.missing_builds.empty());
  EXPECT_EQ(ingested.failures.not_indexed, 0U);
  const auto warnings = log.messages();
  EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const std::string& line) {
    return line.starts_with("skipping replay ") && line.find("20260406_120000_truncated") != std::string::npos;
  })) << testing::PrintToString(warnings);

  std::set<std::string> listed;
  for (const auto& event : drain(read_events, gui)) {
    if (const auto* batch = std::get_if<state::task::ListingEvent::Batch>(&event.value)) {
      EXPECT_EQ(batch->source, ingested.source);
      for (const auto& [path, entry] : batch->entries) listed.insert(path.filename().string());
    }
  }
  EXPECT_EQ(listed, good);

  // What the database holds, read by a program other than ours.
  const std::string source = std::to_string(ingested.source.value);
  EXPECT_EQ(sqlite(db_path, "SELECT COUNT(*) FROM replay_record WHERE source_id = " + source), "4");
  std::string paths = sqlite(db_path, "SELECT replay_path FROM replay_record ORDER BY replay_path");
  for (const auto& name : good) EXPECT_NE(paths.find((folder / name).string()), std::string::npos) << paths;
  EXPECT_EQ(paths.find("truncated"), std::string::npos);
  EXPECT_EQ(paths.find("foreign"), std::string::npos);
  EXPECT_EQ(paths.find("empty"), std::string::npos);
  // Every record has its match, and its recording player among the match's vehicles.
  EXPECT_EQ(sqlite(db_path,
                   "SELECT COUNT(*) FROM replay_record r WHERE NOT EXISTS (SELECT 1 FROM indexed_match m WHERE "
                   "m.arena_id = r.arena_id)"),
            "0");
  EXPECT_EQ(sqlite(db_path,
                   "SELECT COUNT(*) FROM replay_record r WHERE NOT EXISTS (SELECT 1 FROM indexed_vehicle v WHERE "
                   "v.arena_id = r.arena_id AND v.account_id = r.self_account_id)"),
            "0");
  EXPECT_EQ(sqlite(db_path, "SELECT COUNT(*) FROM indexed_vehicle WHERE ship_name = '' OR player_name = ''"), "0");
  EXPECT_EQ(sqlite(db_path, "SELECT COUNT(*) FROM indexed_match WHERE map = '' OR timestamp <= 0"), "0");
  // Rook and Wren recorded one battle from the two sides: one match, two records, opposite outcomes.
  EXPECT_EQ(sqlite(db_path, "SELECT COUNT(*) FROM indexed_match"), "3");
  EXPECT_EQ(sqlite(db_path, "SELECT COUNT(*) FROM indexed_vehicle"), "12");
  EXPECT_EQ(sqlite(db_path,
                   "SELECT r.outcome, m.map, m.game_mode FROM replay_record r JOIN indexed_match m USING (arena_id) "
                   "ORDER BY r.replay_path"),
            "win|Sample Bay|DOMINATION\nloss|Sample Bay|DOMINATION\nwin|Narrow Strait|DOMINATION\n"
            "loss|Archipelago|DOMINATION")
      << "the maps by the names of the installation's text catalogue";
  EXPECT_EQ(
      sqlite(db_path, "SELECT COUNT(DISTINCT arena_id) FROM replay_record WHERE replay_path LIKE '%first_battle%'"),
      "1");
  // The sample build's own constants name the results' positions, so every record keeps its figures.
  ASSERT_FALSE(task::replay_parser::testing::sample_build()->data.constants_mismatch);
  EXPECT_EQ(sqlite(db_path, "SELECT COUNT(*) FROM replay_record WHERE results_available != 0"), "4");
  EXPECT_EQ(sqlite(db_path, "SELECT COUNT(*) FROM indexed_vehicle WHERE damage IS NULL"), "0");
  EXPECT_EQ(sqlite(db_path, "SELECT SUM(kills) FROM indexed_vehicle"), "3")
      << "each battle's first player sank one ship";
}

// The rows made from the part of a report the index reads are those made from the whole report, ratings and
// all, for every sample replay.
TEST(IndexRows, ThePartOfTheReportTheIndexReadsGivesTheRowsOfTheWholeReport) {
  const auto& samples = qh_test_paths::sample_replays();
  ASSERT_EQ(samples.size(), 4U);
  const auto parsed = [](std::size_t i) {
    auto replay = task::replay_parser::testing::open_sample(i);
    auto result = replay->parse(task::replay_parser::testing::sample_build_text());
    EXPECT_TRUE(result) << result.error().to_string();
    if (result) replay->store_parse(std::move(*result));
    return replay;
  };
  // Expected values for every ship of the samples, so that each player with results gets a rating.
  std::string values = R"({"time": 1, "data": {)";
  std::set<std::uint64_t> ships;
  const task::replay_parser::RegistryReportSession unrated(task::replay_parser::testing::sample_registry(), nullptr,
                                                           false);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    auto replay = parsed(i);
    replay->build_report(unrated);
    ASSERT_TRUE(replay->display_report);
    for (const auto& player : replay->display_report->results.players) {
      if (ships.insert(player.ship_id).second) {
        values += (ships.size() > 1 ? "," : "") + ("\"" + std::to_string(player.ship_id) + "\"") +
                  R"(: {"average_damage_dealt": 30000, "average_frags": 0.8, "win_rate": 51})";
      }
    }
  }
  values += "}}";
  auto ratings = std::make_shared<state::tab_state::PersonalRatingData>();
  auto expected = krev_replay_insights::expected_values::ExpectedValuesData::from_json(values);
  ASSERT_TRUE(expected);
  ratings->data = std::make_shared<const krev_replay_insights::expected_values::ExpectedValuesData>(*expected);
  // The rows need no database: the writer's stays untouched.
  const krev_core::TempDir dir;
  task::indexing::IndexWriter writer{nullptr, *quillhaven_config::db::DbPool::connect(dir.path() / "unused.db", {}),
                                     std::make_shared<task::replay_parser::RegistryReportSession>(
                                         task::replay_parser::testing::sample_registry(), ratings, false)};
  writer.now = [] { return krev_core::Instant{1'800'000'000, 7}; };
  std::size_t rated = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(samples[i].filename().string());
    for (const bool mismatch : {false, true}) {
      auto whole = parsed(i);
      whole->build_report(*writer.session);
      ASSERT_TRUE(whole->display_report);
      const auto from_whole = writer.rows(*whole, state::task::SourceId{3}, mismatch);
      ASSERT_TRUE(from_whole) << from_whole.error().to_string();

      const auto part = parsed(i);
      const auto from_part = writer.rows(*part, state::task::SourceId{3}, mismatch);
      ASSERT_TRUE(from_part) << from_part.error().to_string();
      EXPECT_FALSE(part->display_report) << "the replay keeps no report";
      EXPECT_EQ(*from_part, *from_whole);
      for (const auto& vehicle : from_part->vehicles) rated += vehicle.pr.has_value() ? 1 : 0;
    }
  }
  EXPECT_GT(rated, 8U) << "the ratings were filled in";
}

// "Index all replays" over `folder` into the database at `db_path`, the way the application wires it, with
// `before_parse` called with each replay's place in the run. Gives the count the job reports.
std::uint64_t index_all(const fs::path& folder, const fs::path& db_path, bool batched,
                        const std::function<void(std::size_t)>& before_parse = {}, unsigned parse_workers = 1,
                        bool force = false) {
  auto pool = quillhaven_config::db::open_database_and_migrate(db_path);
  if (!pool) return 0;
  const auto& registry = task::replay_parser::testing::sample_registry();
  task::indexing::RefreshContext context(registry, folder, *pool);
  context.parse_workers = parse_workers;
  auto parsed = std::make_shared<std::atomic<std::size_t>>(0);
  context.parse = [inner = task::indexing::default_parse(), parsed, before_parse](
                      const task::replay_parser::Replay& replay, std::string_view build) {
    if (before_parse) before_parse((*parsed)++);
    return inner(replay, build);
  };
  task::indexing::IndexWriter writer{
      quillhaven_config::tables::Runtime::multi_thread(1), *pool,
      std::make_shared<task::replay_parser::RegistryReportSession>(registry, nullptr, false)};
  writer.now = [] { return krev_core::Instant{1'800'000'000, 0}; };
  if (batched) {
    auto index = task::indexing::batched_index(std::move(writer), {5, std::chrono::hours(1), 1000});
    context.index = std::move(index.write);
    context.flush_index = std::move(index.flush);
    context.index_lost = std::move(index.lost);
    context.index_rows = std::move(index.rows);
    context.queue_index_rows = std::move(index.queue);
  } else {
    context.index = [writer](task::replay_parser::Replay& replay, state::task::SourceId source, bool mismatch,
                             bool overwrite) { return writer.write(replay, source, mismatch, overwrite); };
  }
  const util::ui_channel::GuiHandle gui = qh_test::make_fake_gui();
  auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  state::task::ProgressReceiver progress(std::make_shared<util::ui_channel::UiQueue<state::task::ProgressPair>>());
  {
    const util::ui_channel::UiProgressSender<state::task::ProgressPair> progress_sender(progress.queue(), gui,
                                                                                        std::chrono::milliseconds(250));
    task::indexing::reconcile_index_thread(context, progress_sender, sender, force);
  }
  auto results = drain(receiver, gui);
  if (results.size() != 1 || !results[0]) return 0;
  return std::get<state::task::BackgroundTaskResult::ReconcileIndexComplete>(results[0]->value).indexed;
}

std::string index_tables(const fs::path& db) {
  return sqlite(db, "SELECT * FROM indexed_match ORDER BY arena_id") + "\n--\n" +
         sqlite(db, "SELECT * FROM indexed_vehicle ORDER BY arena_id, account_id, ship_id") + "\n--\n" +
         sqlite(db,
                "SELECT arena_id, source_id, replay_path, file_mtime, outcome, self_account_id, self_ship_id, "
                "self_survived, self_damage, self_kills, self_pr, results_available, indexed_at FROM replay_record "
                "ORDER BY replay_path");
}

// Three copies of each sample: twelve replays.
void copy_samples(const fs::path& folder) {
  fs::create_directories(folder);
  for (int copy = 0; copy < 3; ++copy) {
    for (const auto& sample : qh_test_paths::sample_replays()) {
      fs::copy_file(sample, folder / (std::to_string(copy) + "_" + sample.filename().string()));
    }
  }
}

TEST(IndexAllInBatches, ACrashLosesOnlyTheOpenBatchWhichTheNextRunIndexes) {
  krev_core::TempDir dir;
  const fs::path folder = dir.path() / "replays";
  copy_samples(folder);  // in batches of five
  const fs::path one_by_one = dir.path() / "one_by_one.db";
  ASSERT_EQ(index_all(folder, one_by_one, false), 12U);

  const fs::path db = dir.path() / "batched.db";
  // The process dies as it starts on the eighth replay: the first five were written (their batch is written
  // while the job goes on, so the job waits for it before the sixth), the sixth and seventh wait in the open
  // batch.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(index_all(folder, db, true,
                        [&db](std::size_t place) {
                          if (place == 7) std::_Exit(9);
                          if (place != 5) return;
                          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                          while (sqlite(db, "SELECT COUNT(*) FROM replay_record") != "5") {
                            if (std::chrono::steady_clock::now() > deadline) std::_Exit(8);  // never written
                            std::this_thread::sleep_for(std::chrono::milliseconds(10));
                          }
                        }),
              testing::ExitedWithCode(9), "");
  EXPECT_EQ(sqlite(db, "SELECT COUNT(*) FROM replay_record"), "5");
  // What was kept is whole: every record with its match and its players.
  EXPECT_EQ(sqlite(db,
                   "SELECT COUNT(*) FROM replay_record r WHERE NOT EXISTS (SELECT 1 FROM indexed_vehicle v WHERE "
                   "v.arena_id = r.arena_id AND v.account_id = r.self_account_id)"),
            "0");

  // The next start indexes the seven the crash lost, and the tables end as the one-by-one writes left them.
  EXPECT_EQ(index_all(folder, db, true), 7U);
  EXPECT_EQ(index_tables(db), index_tables(one_by_one));
  EXPECT_EQ(sqlite(db, "SELECT COUNT(*) FROM replay_record"), "12");
}

// Replays parsed ahead on worker threads are written as the job alone writes them, every one of them.
TEST(IndexAllInBatches, ParsingAheadOnWorkersWritesTheSameTables) {
  krev_core::TempDir dir;
  const fs::path folder = dir.path() / "replays";
  copy_samples(folder);
  const fs::path alone = dir.path() / "alone.db";
  ASSERT_EQ(index_all(folder, alone, true), 12U);
  for (const unsigned workers : {2U, 4U}) {
    SCOPED_TRACE(workers);
    const fs::path db = dir.path() / ("workers_" + std::to_string(workers) + ".db");
    ASSERT_EQ(index_all(folder, db, true, {}, workers), 12U);
    EXPECT_EQ(index_tables(db), index_tables(alone));
  }
}

// Replays moved out of the folder leave the index at the next "Re-index All Replays": a battle no file
// records any more goes with its players, one still recorded stays, and the summaries end as a fresh index
// of what is left makes them.
TEST(IndexAllInBatches, ReplaysMovedOutOfTheFolderLeaveTheIndex) {
  krev_core::TempDir dir;
  const fs::path folder = dir.path() / "replays";
  copy_samples(folder);
  const fs::path db = dir.path() / "index.db";
  ASSERT_EQ(index_all(folder, db, true), 12U);
  const fs::path away = dir.path() / "away";
  fs::create_directories(away);
  const auto samples = qh_test_paths::sample_replays();
  std::vector<std::string> moved;
  for (const std::string& name :
       std::vector<std::string>{"0_" + samples[0].filename().string(), "1_" + samples[0].filename().string(),
                                "2_" + samples[0].filename().string(), "1_" + samples[1].filename().string()}) {
    fs::rename(folder / name, away / name);
    moved.push_back((folder / name).string());
  }
  ASSERT_EQ(index_all(folder, db, true, {}, 1, true), 8U);
  for (const auto& path : moved) {
    EXPECT_EQ(sqlite(db, "SELECT COUNT(*) FROM replay_record WHERE replay_path = '" + path + "'"), "0") << path;
  }
  const fs::path fresh = dir.path() / "fresh.db";
  ASSERT_EQ(index_all(folder, fresh, true), 8U);
  EXPECT_EQ(index_tables(db), index_tables(fresh));
  const auto summaries = [](const fs::path& at) {
    return sqlite(at, "SELECT * FROM indexed_account ORDER BY account_id") + "\n--\n" +
           sqlite(at, "SELECT * FROM indexed_account_name ORDER BY account_id, player_name") + "\n--\n" +
           sqlite(at, "SELECT * FROM indexed_self_ship ORDER BY ship_id") + "\n--\n" +
           sqlite(at,
                  "SELECT s.arena_id, r.replay_path, s.timestamp, s.self_damage, s.self_kills, s.self_pr, s.body FROM "
                  "indexed_match_summary s JOIN replay_record r ON r.record_id = s.record_id ORDER BY s.arena_id") +
           "\n--\n" + sqlite(at, "SELECT COUNT(*) FROM indexed_match");
  };
  EXPECT_EQ(summaries(db), summaries(fresh));
  EXPECT_EQ(sqlite(db, "SELECT COUNT(*) FROM indexed_match"), "3") << "the battle no file records went";
}

// A replay whose file name is not valid UTF-8 is found again under its stored path: a second run leaves its
// record and parses nothing, and the record's path names the file.
TEST(IndexAllInBatches, AFileNameThatIsNotUtf8KeepsItsRecord) {
  krev_core::TempDir dir;
  const fs::path folder = dir.path() / "replays";
  copy_samples(folder);
  const fs::path odd = folder / "caf\xe9 \xff.krevreplay";  // Latin-1 bytes
  fs::rename(folder / ("0_" + qh_test_paths::sample_replays()[0].filename().string()), odd);
  const fs::path db = dir.path() / "index.db";
  ASSERT_EQ(index_all(folder, db, true), 12U);
  EXPECT_EQ(index_all(folder, db, true), 0U) << "nothing is parsed again";
  EXPECT_EQ(sqlite(db, "SELECT COUNT(*) FROM replay_record"), "12");
  const std::string stored =
      sqlite(db, "SELECT replay_path FROM replay_record WHERE replay_path LIKE '%.krevreplay' AND replay_path LIKE '" +
                     folder.string() + "/caf%'");
  EXPECT_EQ(quillhaven_config::tables::path_from_text(stored), odd);
}

// Most of a folder gone at once is a share that is not mounted, its bare mount point holding a replay of its
// own: the records stay for when it is back, until the user asks for the whole folder to be indexed again.
TEST(IndexAllInBatches, MostOfTheFolderGoneAtOnceKeepsItsRecordsUntilReIndexAll) {
  krev_core::TempDir dir;
  const fs::path folder = dir.path() / "replays";
  copy_samples(folder);
  for (int copy = 3; copy < 6; ++copy) {
    for (const auto& sample : qh_test_paths::sample_replays()) {
      fs::copy_file(sample, folder / (std::to_string(copy) + "_" + sample.filename().string()));
    }
  }
  const fs::path db = dir.path() / "index.db";
  ASSERT_EQ(index_all(folder, db, true), 24U);
  const fs::path share = dir.path() / "share";
  fs::rename(folder, share);
  fs::create_directories(folder);
  const std::string kept_name = "0_" + qh_test_paths::sample_replays()[0].filename().string();
  fs::copy_file(share / kept_name, folder / kept_name);
  EXPECT_EQ(index_all(folder, db, true), 0U);
  EXPECT_EQ(sqlite(db, "SELECT COUNT(*) FROM replay_record"), "24");
  // The share is back.
  fs::remove_all(folder);
  fs::rename(share, folder);
  EXPECT_EQ(index_all(folder, db, true), 0U);
  EXPECT_EQ(sqlite(db, "SELECT COUNT(*) FROM replay_record"), "24");
  // A few gone at a time leave as before.
  for (int copy = 3; copy < 5; ++copy) {
    for (const auto& sample : qh_test_paths::sample_replays()) {
      fs::remove(folder / (std::to_string(copy) + "_" + sample.filename().string()));
    }
  }
  EXPECT_EQ(index_all(folder, db, true), 0U);
  EXPECT_EQ(sqlite(db, "SELECT COUNT(*) FROM replay_record"), "16");
  // Most of the rest goes: kept, and then the whole folder is indexed again.
  for (int copy = 0; copy < 3; ++copy) {
    for (const auto& sample : qh_test_paths::sample_replays()) {
      fs::remove(folder / (std::to_string(copy) + "_" + sample.filename().string()));
    }
  }
  EXPECT_EQ(index_all(folder, db, true), 0U);
  EXPECT_EQ(sqlite(db, "SELECT COUNT(*) FROM replay_record"), "16");
  EXPECT_EQ(index_all(folder, db, true, {}, 1, true), 4U);
  EXPECT_EQ(sqlite(db, "SELECT COUNT(*) FROM replay_record"), "4");
}

// A due batch is written on the runtime while the job goes on queueing; a flush waits for it. A batch the
// database refuses, there or in the flush, keeps every replay queued in order until it can be written.
TEST(IndexAllInBatches, ADueBatchIsWrittenWhileTheJobGoesOnAndARefusedOneLosesNothing) {
  krev_core::TempDir dir;
  const fs::path db = dir.path() / "index.db";
  ASSERT_TRUE(quillhaven_config::db::open_database_and_migrate(db));
  const quillhaven_config::db::DbPool other = *quillhaven_config::db::DbPool::connect(db, {});
  const auto source =
      quillhaven_config::index::live_source_id(other, dir.path() / "replays", krev_core::Instant::now());
  ASSERT_TRUE(source);
  const auto& samples = qh_test_paths::sample_replays();
  ASSERT_EQ(samples.size(), 4U);
  const auto batched = [&](std::chrono::milliseconds busy_timeout) {
    quillhaven_config::db::ConnectOptions options;
    options.busy_timeout = busy_timeout;
    task::indexing::IndexWriter writer{quillhaven_config::tables::Runtime::multi_thread(1),
                                       *quillhaven_config::db::DbPool::connect(db, options),
                                       std::make_shared<task::replay_parser::RegistryReportSession>(
                                           task::replay_parser::testing::sample_registry(), nullptr, false)};
    return std::pair{writer, task::indexing::batched_index(writer, {2, std::chrono::hours(1), 1000})};
  };
  const auto queue = [&](const task::indexing::BatchedIndex& index, const task::indexing::IndexWriter& writer,
                         std::size_t sample) {
    auto replay = task::replay_parser::testing::open_sample(sample);
    auto parsed = replay->parse(task::replay_parser::testing::sample_build_text());
    ASSERT_TRUE(parsed) << parsed.error().to_string();
    replay->store_parse(std::move(*parsed));
    auto rows = writer.rows(*replay, *source, false);
    ASSERT_TRUE(rows) << rows.error().to_string();
    EXPECT_TRUE(index.queue(std::move(*rows), false, false));
  };
  const std::string records = "SELECT COUNT(*) FROM replay_record";

  {
    // A writer that would wait two minutes for the database: the job's queueing does not.
    auto [writer, index] = batched(std::chrono::minutes(2));
    auto held = other.begin("BEGIN IMMEDIATE");
    ASSERT_TRUE(held);
    std::promise<void> queued;
    std::thread job([&] {
      queue(index, writer, 0);
      queue(index, writer, 1);
      queued.set_value();
    });
    const bool went_on = queued.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(went_on) << "the job waited for its batch to be written";
    EXPECT_EQ(sqlite(db, records), "0");
    ASSERT_TRUE(held->commit());
    job.join();
    ASSERT_TRUE(index.flush());
    EXPECT_EQ(sqlite(db, records), "2");
    EXPECT_EQ(index.lost(), 0U);
  }
  {
    auto [writer, index] = batched(std::chrono::milliseconds(20));
    auto held = other.begin("BEGIN IMMEDIATE");
    ASSERT_TRUE(held);
    for (const std::size_t sample : {2U, 3U, 0U, 1U}) queue(index, writer, sample);
    EXPECT_FALSE(index.flush()) << "the database is held";
    EXPECT_EQ(index.lost(), 4U) << "the four replays wait, none given up";
    ASSERT_TRUE(held->commit());
    ASSERT_TRUE(index.flush());
    EXPECT_EQ(index.lost(), 0U);
  }
  EXPECT_EQ(sqlite(db, records), "4");
  EXPECT_EQ(sqlite(db,
                   "SELECT COUNT(*) FROM replay_record r JOIN indexed_vehicle v ON v.arena_id = r.arena_id AND "
                   "v.account_id = r.self_account_id"),
            "4");
}

}  // namespace
