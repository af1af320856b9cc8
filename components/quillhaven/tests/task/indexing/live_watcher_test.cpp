/*
 * Runs watch_live_replays against a temporary replays folder and checks what it parses, indexes,
 * uploads, logs and reports. A test puts replays in the folder, hangs recording callbacks on the
 * shared context, queues messages in a parser channel and drops the sender, which lets the loop
 * end once the queue is handled. Work therefore comes in two stages: the start-up pass over the
 * folder, then the messages in the order sent. Most tests call the watcher on their own thread;
 * those that must act while it runs give it a thread and join it before reading the plain vectors
 * it filled.
 */
#include "quillhaven/task/indexing/live_watcher.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"
#include "quillhaven_config/db/database.hpp"
#include "quillhaven/task/indexing/replay_index.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

using namespace quillhaven;
using namespace quillhaven::task::indexing;
namespace fs = std::filesystem;
using state::tab_state::ParserMessage;

// Shared set-up: an existing, empty replays folder, a registry that has data for build 100, and
// ports that record calls in place of real work. A test overrides further callbacks on `context`
// before it starts the watcher.
struct LiveWatcher : testing::Test {
  LiveWatcher() {
    fs::create_directories(folder);
    context.replays_dir = folder;
    context.parse.player_tracker = quillhaven_viewmodel::player_tracker::new_player_tracker();
    // Notes the file name first and then answers with the canned roster, so `parsed` also shows a
    // replay read twice. The push takes no lock, so a test that parses on several threads has to
    // put its own port here.
    context.parse.ports.parse = [this](const task::replay_parser::Replay& replay, std::string_view build) {
      parsed.push_back(replay.path->filename().string());
      return qh_indexing_test::roster_parse()(replay, build);
    };
    // A wait asked for through this port returns at once, so it costs the tests no time.
    context.parse.ports.sleep = [](std::chrono::milliseconds) {};
    context.report_stopped = [this](const std::string& reason) { stopped.push_back(reason); };
  }
  bool has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
  }

  // Must stay declared before `folder`, whose initializer calls dir.path(); members are built in
  // declaration order. It is also destroyed after `context`, so the directory outlives what the
  // context holds.
  krev_core::TempDir dir;
  fs::path folder = dir.path() / "replays";
  // The last number of a replay's version string is its build: "0,11,4,100" finds data here, while
  // "0,11,4,95" is skipped for want of build 95.
  LiveWatcherContext context{qh_indexing_test::registry_with_build(100)};
  std::vector<std::string> parsed;  // written by the watcher thread, read after it ended
  std::vector<std::string> stopped;
  // Set only by the test that compares thread ids, and set before the watcher starts, since its
  // queue port reads it.
  std::thread::id watcher_thread;
};

TEST_F(LiveWatcher, WithoutGameDataItStopsAndSaysSo) {
  LiveWatcherContext empty{data::game_data::GameDataRegistry("/nowhere", "en", "")};
  empty.replays_dir = folder;
  empty.report_stopped = [this](const std::string& reason) { stopped.push_back(reason); };
  qh_test::LogCapture log({"quillhaven::task::replays"});
  // The sender stays open during the call, so the return is the watcher's own decision and not the
  // normal end on a closed channel.
  auto [sender, receiver] = state::tab_state::parser_channel();
  watch_live_replays(receiver, empty);
  EXPECT_TRUE(has(log.messages(), "No game data loaded, cannot enumerate replays directory"));
  // Exactly one report is expected; a second call of report_stopped would lengthen the list and
  // fail the comparison.
  EXPECT_EQ(stopped, std::vector<std::string>{"no game data is loaded"});
}

// The sqlite3 shell's answer to `sql` on the database at `db`.
std::string shell(const fs::path& db, const std::string& sql) {
  // The database path sits in single quotes because names such as "folder gone.db" hold a space.
  // The SQL sits in double quotes, so it may use single-quoted literals but must hold no double
  // quote, dollar sign or backtick, which the shell would interpret.
  const std::string command = "sqlite3 '" + db.string() + "' \"" + sql + "\"";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  // This text matches no expected answer, so a failed popen fails the caller's comparison instead
  // of passing for an empty result.
  if (pipe == nullptr) return "<no shell>";
  std::string out;
  char buffer[4096];
  // fread gives 0 at the end of the output, which ends the loop; longer answers are gathered in
  // pieces of up to 4096 bytes.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  // pclose waits for the command and returns its status. The pipe carries standard output only, so
  // a failed statement shows up here and not in the returned text.
  EXPECT_EQ(::pclose(pipe), 0) << command;
  return out;
}

// Two battles of the folder's index whose replays went: battle 1 is still recorded by kept.krevreplay, battle 2
// by nothing. Its records leave at the start-up listing only when the folder was listed whole and still holds
// a replay; a folder that is gone or reads empty keeps them.
TEST_F(LiveWatcher, TheStartUpListingRemovesTheReplaysGoneFromTheFolder) {
  // Written as the sqlite3 shell prints rows: columns parted by "|", a newline after each row.
  // This is the untouched state of source 1, expected whenever the listing must remove nothing.
  const std::string all = "gone.krevreplay|1\ngone2.krevreplay|2\nkept.krevreplay|1\n";
  const struct Case {
    const char* name;
    bool folder_there;
    bool kept_there;
    const char* records;
    const char* battles;   // match, its players, the summary's record
    const char* accounts;  // the account summary
  } cases[] = {
      {"listed", true, true, "kept.krevreplay|1\n", "1|2|3\n", "10|1\n20|1\n"},
      {"folder gone", false, false, all.c_str(), "1|2|1\n2|2|2\n", "10|1\n20|2\n30|1\n"},
      {"no replay left", true, false, all.c_str(), "1|2|1\n2|2|2\n", "10|1\n20|2\n30|1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own database file, so rows removed or kept by one case cannot colour the
    // next.
    const fs::path db = dir.path() / (std::string(c.name) + ".db");
    auto pool = quillhaven_config::db::open_database_and_migrate(db);
    ASSERT_TRUE(pool);
    // Clears what the constructor or the previous case left. For "folder gone" the directory is
    // then not made again, so the watcher starts with a replays_dir that does not exist.
    fs::remove_all(folder);
    if (c.folder_there) fs::create_directories(folder);
    if (c.kept_there) qh_indexing_test::write_replay(folder / "kept.krevreplay", "0,11,4,100");
    const std::string root = folder.string();
    // Only the base tables are filled. The match and account summaries queried below get no insert
    // here, so their rows have to follow from these. An INSERT prints nothing, hence the empty
    // expected answer.
    ASSERT_EQ(
        shell(
            db,
            "INSERT INTO index_source VALUES (1, 'Live replays', 'live', '" + root +
                "', 0);"
                "INSERT INTO index_source VALUES (2, 'Other', 'imported_dir', '/other', 0);"
                "INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group) VALUES "
                "(1, 100, 'm', 'g', 't', 'p'), (2, 200, 'm', 'g', 't', 'p');"
                "INSERT INTO indexed_vehicle (arena_id, account_id, player_name, clan, ship_id, ship_index, ship_name, "
                "nation, species, tier, relation, is_test_ship) VALUES "
                "(1, 10, 'a', '', 1, 'i', 's', 'n', 'Cruiser', 8, 'self', 0), "
                "(1, 20, 'b', '', 2, 'i', 's', 'n', 'Cruiser', 8, 'enemy', 0), "
                "(2, 20, 'b', '', 2, 'i', 's', 'n', 'Cruiser', 8, 'self', 0), "
                "(2, 30, 'c', '', 3, 'i', 's', 'n', 'Cruiser', 8, 'ally', 0);"
                "INSERT INTO replay_record (record_id, arena_id, source_id, replay_path, file_mtime, outcome, "
                "self_account_id, results_available, indexed_at) VALUES "
                "(1, 1, 1, '" +
                root +
                "/gone.krevreplay', 1, 'win', 10, 1, 9), "
                "(2, 2, 1, '" +
                root +
                "/gone2.krevreplay', 1, 'win', 20, 1, 5), "
                "(3, 1, 1, '" +
                root +
                "/kept.krevreplay', 1, 'win', 10, 1, 5), "
                // Another folder's record of a name that is gone from this one is not this folder's.
                "(4, 1, 2, '/other/gone.krevreplay', 1, 'win', 10, 1, 1);"),
        "");
    context.db_pool = *pool;
    auto [sender, receiver] = state::tab_state::parser_channel();
    { auto closing = std::move(sender); }
    // The sender is already gone and nothing was queued, so the checks below see the work of the
    // start-up pass alone.
    watch_live_replays(receiver, context);

    // The temporary folder's path differs from run to run; replace() strips it so that the bare
    // names can be compared with the constants above.
    EXPECT_EQ(shell(db, "SELECT replace(replay_path, '" + root +
                            "/', ''), arena_id FROM replay_record WHERE source_id = 1 ORDER BY replay_path;"),
              c.records);
    // The inner join drops a battle that has no summary row, so a missing summary fails this
    // comparison as well.
    EXPECT_EQ(shell(db,
                    "SELECT m.arena_id, (SELECT COUNT(*) FROM indexed_vehicle v WHERE v.arena_id = m.arena_id), "
                    "s.record_id FROM indexed_match m JOIN indexed_match_summary s ON s.arena_id = m.arena_id "
                    "ORDER BY m.arena_id;"),
              c.battles);
    EXPECT_EQ(shell(db, "SELECT account_id, battles FROM indexed_account ORDER BY account_id;"), c.accounts);
    EXPECT_EQ(shell(db, "SELECT COUNT(*) FROM replay_record WHERE source_id = 2;"), "1\n");
    pool->close();
  }
}

// A replay is a regular file: a folder in the replays folder, with the replays' extension or none, is neither
// read nor blacklisted, at start or when an event names it.
TEST_F(LiveWatcher, AFolderInTheReplaysFolderIsNeverTakenForAReplay) {
  // The one real replay is the control: it shows that the pass did run and parse, so the absence
  // of the folders from `parsed` means something.
  qh_indexing_test::write_replay(folder / "old.krevreplay", "0,11,4,100");
  fs::create_directories(folder / "saved.krevreplay");
  fs::create_directories(folder / "archive");
  qh_test::LogCapture log({"quillhaven::task::replays"});
  auto [sender, receiver] = state::tab_state::parser_channel();
  // The start-up listing meets this folder on its own; the event sends the same path through the
  // message handling too, so both ways in are covered.
  ASSERT_TRUE(sender.send(ParserMessage{ParserMessage::ReplayCreated{folder / "saved.krevreplay"}}));
  { auto closing = std::move(sender); }
  watch_live_replays(receiver, context);
  EXPECT_EQ(parsed, std::vector<std::string>{"old.krevreplay"});
  // A folder that was tried and failed would leave an entry here or the error line looked for
  // below, even though it never reached the parse port.
  EXPECT_TRUE(context.unindexable.entries.empty());
  for (const auto& message : log.messages()) EXPECT_FALSE(message.starts_with("error attempting to parse")) << message;
}

// A replay deleted or moved away while the watcher runs leaves the index when the watcher hears of it; one
// whose name is back in the folder by then stays.
TEST_F(LiveWatcher, AReplayRemovedWhileItRunsLeavesTheIndexAtOnce) {
  const fs::path db = dir.path() / "index.db";
  auto pool = quillhaven_config::db::open_database_and_migrate(db);
  ASSERT_TRUE(pool);
  // All three files exist when the watcher starts, so the start-up listing has no reason to drop a
  // record and any removal comes from the messages.
  for (const char* name : {"gone.krevreplay", "back.krevreplay", "kept.krevreplay"}) {
    qh_indexing_test::write_replay(folder / name, "0,11,4,100");
  }
  const std::string root = folder.string();
  ASSERT_EQ(shell(db,
                  "INSERT INTO index_source VALUES (1, 'Live replays', 'live', '" + root +
                      "', 0);"
                      "INSERT INTO indexed_match (arena_id, timestamp, map, game_mode, game_type, match_group) VALUES "
                      "(1, 100, 'm', 'g', 't', 'p'), (2, 200, 'm', 'g', 't', 'p'), (3, 300, 'm', 'g', 't', 'p');"
                      "INSERT INTO replay_record (arena_id, source_id, replay_path, file_mtime, outcome, "
                      "results_available, indexed_at) VALUES (1, 1, '" +
                      root + "/gone.krevreplay', 1, 'win', 1, 9), (2, 1, '" + root +
                      "/back.krevreplay', 1, 'win', 1, 9), (3, 1, '" + root + "/kept.krevreplay', 1, 'win', 1, 9);"),
            "");
  context.db_pool = *pool;
  // The files go once the start-up pass is over, as the first message is handled.
  context.set_debug_mode = [&](bool) {
    fs::remove(folder / "gone.krevreplay");
    fs::remove(folder / "back.krevreplay");
    // Deleted and written again, so when its ReplayRemoved message is handled the name is present
    // in the folder and the record must stay.
    qh_indexing_test::write_replay(folder / "back.krevreplay", "0,11,4,100");
  };
  auto [sender, receiver] = state::tab_state::parser_channel();
  // Sent first only to run the callback above, which changes the files after the start-up pass and
  // before the two removal messages.
  ASSERT_TRUE(sender.send(ParserMessage{ParserMessage::DebugMode{true}}));
  ASSERT_TRUE(sender.send(ParserMessage{ParserMessage::ReplayRemoved{folder / "gone.krevreplay"}}));
  ASSERT_TRUE(sender.send(ParserMessage{ParserMessage::ReplayRemoved{folder / "back.krevreplay"}}));
  // Read before the watcher starts, so the check below covers the start-up pass and both removals:
  // together they may raise the number by one, for gone.krevreplay alone.
  const std::uint64_t generation = replay_index_generation();
  { auto closing = std::move(sender); }
  watch_live_replays(receiver, context);
  EXPECT_EQ(shell(db, "SELECT replace(replay_path, '" + root + "/', '') FROM replay_record ORDER BY replay_path;"),
            "back.krevreplay\nkept.krevreplay\n");
  // Battle 1 had gone.krevreplay as its only record and leaves with it; 2 and 3 keep theirs.
  EXPECT_EQ(shell(db, "SELECT arena_id FROM indexed_match ORDER BY arena_id;"), "2\n3\n");
  EXPECT_EQ(replay_index_generation(), generation + 1) << "the search and the listing hear of it";
  pool->close();
}

TEST_F(LiveWatcher, RecordsEveryFinishedReplayInThePlayerTracker) {
  qh_indexing_test::write_replay(folder / "old.krevreplay", "0,11,4,100");
  // This name must never be parsed, neither by the start-up pass nor by the ReplayModified message
  // sent for it below, although its content is a valid replay.
  qh_indexing_test::write_replay(folder / "temp.krevreplay", "0,11,4,100");
  std::ofstream(folder / "notes.json") << "{}";
  auto [sender, receiver] = state::tab_state::parser_channel();
  // The receiver moves into the thread, which then owns it; the lambda is mutable because the
  // watcher is handed the captured receiver itself. The context stays shared, so this thread reads
  // its results only after the join.
  std::thread watcher([&, events = std::move(receiver)]() mutable { watch_live_replays(events, context); });

  // The start-up listing may still be under way, so this file can be found by the listing, by its
  // message or by both. The expected list holds it once, whichever comes first.
  qh_indexing_test::write_replay(folder / "new.krevreplay", "0,11,4,100");
  ASSERT_TRUE(sender.send(ParserMessage{ParserMessage::ReplayCreated{folder / "new.krevreplay"}}));
  ASSERT_TRUE(sender.send(ParserMessage{ParserMessage::ReplayModified{folder / "temp.krevreplay"}}));
  { auto closing = std::move(sender); }
  watcher.join();

  // The same race leaves the order of the two names open, so they are sorted before the
  // comparison.
  std::sort(parsed.begin(), parsed.end());
  EXPECT_EQ(parsed, (std::vector<std::string>{"new.krevreplay", "old.krevreplay"}));
  // An encounter really went into the tracker.
  const auto& players = context.parse.player_tracker->value.tracked_players;
  // Stops the test before at(2), which would throw if the canned roster's player 2 had not been
  // recorded.
  ASSERT_TRUE(players.contains(2));
  EXPECT_EQ(players.at(2).arena_ids, std::vector<std::int64_t>{777});
  EXPECT_FALSE(players.at(2).timestamps.empty());
  EXPECT_TRUE(stopped.empty()) << "a closed channel is a normal end";
}

TEST_F(LiveWatcher, AReplaySkippedForItsMissingBuildIsIndexedOnceTheBuildLands) {
  // Builds are installed under the game folder; 95 arrives while the watcher runs, 90 never does.
  const fs::path game = dir.path() / "game";
  context.parse.game_data.krev_directory = game;
  // Stands in for loading from disk and answers for whatever build it is asked, so what decides
  // whether 95 is found is its folder under `game` and not this function.
  context.parse.game_data.load_live =
      [](const fs::path&, std::uint32_t build, std::string_view, std::shared_ptr<const std::string>,
         std::optional<krev_core::GameVersion>) -> std::expected<data::game_data::BuildData, krev_core::ErrorReport> {
    data::game_data::BuildData data(build, dovuzeruro::data::VirtualPath(nullptr));
    // The metadata has no content but is set, so the build counts as having game parameters.
    data.game_metadata = dovuzeruro::game_params::GameMetadataProvider::from_parts({}, {});
    return data;
  };
  // The index port queues, as the batched writer does; a flush writes the queue.
  std::vector<std::string> queued;
  std::vector<std::string> indexed;
  // Together with live_source this turns indexing on for the live folder, so that the ports below
  // are called.
  context.parse.has_database = true;
  context.parse.live_source = state::task::SourceId{1};
  context.parse.ports.index = [&](task::replay_parser::Replay& replay, state::task::SourceId,
                                  bool) -> std::expected<void, krev_core::ErrorReport> {
    // A name here is only waiting. It reaches `indexed` through flush_index alone, so a batch that
    // is never flushed shows as missing there.
    queued.push_back(replay.path->filename().string());
    return {};
  };
  context.parse.ports.flush_index = [&] {
    indexed.insert(indexed.end(), queued.begin(), queued.end());
    queued.clear();
  };
  std::vector<std::string> indexed_after_start_up;
  qh_indexing_test::write_replay(folder / "current.krevreplay", "0,11,4,100");
  qh_indexing_test::write_replay(folder / "waiting.krevreplay", "0,11,4,95");
  qh_indexing_test::write_replay(folder / "older.krevreplay", "0,11,4,90");
  // The download lands between the start-up pass and the message that says so, as the frame does it.
  context.set_debug_mode = [&](bool) {
    // Taken before build 95 exists, this copy holds just what the start-up pass had flushed by
    // itself.
    indexed_after_start_up = indexed;
    // The folder comes first, then the registry drops its note that 95 is unavailable, and only
    // then is BuildDataArrived handled. With the note still in place the retry could be refused
    // without a new look.
    fs::create_directories(game / "bin" / "95");
    (void)context.parse.game_data.forget_unavailable(95);
  };
  qh_test::LogCapture log({"quillhaven::task::replays"});
  auto [sender, receiver] = state::tab_state::parser_channel();
  ASSERT_TRUE(sender.send(ParserMessage{ParserMessage::DebugMode{false}}));
  ASSERT_TRUE(sender.send(ParserMessage{ParserMessage::BuildDataArrived{{95}}}));
  { auto closing = std::move(sender); }
  watch_live_replays(receiver, context);

  EXPECT_TRUE(
      has(log.messages(), "Skipping replay " + (folder / "waiting.krevreplay").string() + ": no data for build 95"));
  EXPECT_EQ(indexed_after_start_up, std::vector<std::string>{"current.krevreplay"})
      << "the start-up pass writes its batch before the first message";
  EXPECT_EQ(indexed, (std::vector<std::string>{"current.krevreplay", "waiting.krevreplay"}));
  // Proves that the replay indexed after the build arrived was flushed too, not left in a batch.
  EXPECT_TRUE(queued.empty());
  // The skip at start-up came before the parse, so the retry is the only time this replay reaches
  // the port.
  EXPECT_EQ(std::count(parsed.begin(), parsed.end(), "waiting.krevreplay"), 1);
  EXPECT_FALSE(has(parsed, "older.krevreplay"));
  // waiting.krevreplay has left the map because its build came; older.krevreplay stays with 90,
  // ready for a later arrival of that build.
  EXPECT_EQ(context.waiting_for_build, (std::map<fs::path, std::uint32_t>{{folder / "older.krevreplay", 90}}));
}

// With the rows made ahead, the start-up pass reads and parses each replay once, on the parse threads, makes its
// rows there, and queues them on the watcher's thread in the folder's order.
TEST_F(LiveWatcher, TheStartUpPassParsesOnItsThreadsAndQueuesInTheFoldersOrder) {
  // More replays than workers, so each of the three threads can take several and they may finish
  // in another order than they began.
  constexpr int kReplays = 12;
  for (int i = 0; i < kReplays; ++i)
    qh_indexing_test::write_replay(folder / ("r" + std::to_string(i) + ".krevreplay"), "0,11,4,100");
  std::vector<std::string> folder_order;
  // A directory iterator promises no sorted order, so the expected order is read from the folder
  // itself, which does not change after this.
  for (const auto& entry : fs::directory_iterator(folder)) folder_order.push_back(entry.path().filename().string());

  // Guards parsed_on_threads and row_threads, which several workers write. `queued` needs no lock,
  // as its port must run on the watcher's thread only.
  std::mutex mutex;
  std::vector<std::string> parsed_on_threads;
  std::set<std::thread::id> row_threads;
  std::vector<std::string> queued;
  bool written_alone = false;
  context.parse_workers = 3;
  context.parse.has_database = true;
  context.parse.live_source = state::task::SourceId{1};
  // Replaces the fixture's port, whose unlocked push would race between the workers.
  context.parse.ports.parse = [&](const task::replay_parser::Replay& replay, std::string_view build) {
    {
      std::lock_guard lock(mutex);
      parsed_on_threads.push_back(replay.path->filename().string());
    }
    return qh_indexing_test::roster_parse()(replay, build);
  };
  context.parse.ports.index = [&](task::replay_parser::Replay&, state::task::SourceId,
                                  bool) -> std::expected<void, krev_core::ErrorReport> {
    // The single-step port must stay unused when rows are made ahead; one call would mean that a
    // replay bypassed the parse threads' rows.
    written_alone = true;
    return {};
  };
  context.parse.ports.index_rows = [&](const task::replay_parser::Replay& replay, state::task::SourceId source,
                                       bool) -> std::expected<task::indexing::ReplayIndexRows, krev_core::ErrorReport> {
    std::lock_guard lock(mutex);
    row_threads.insert(std::this_thread::get_id());
    task::indexing::ReplayIndexRows rows;
    rows.source_id = source;
    // The path is the only content the queue port reads back, which is enough to tell the order in
    // which the rows arrive.
    rows.replay_path = *replay.path;
    return rows;
  };
  context.parse.ports.queue_index_rows = [&](task::indexing::ReplayIndexRows rows,
                                             bool) -> std::expected<void, krev_core::ErrorReport> {
    EXPECT_EQ(std::this_thread::get_id(), watcher_thread);
    queued.push_back(rows.replay_path.filename().string());
    return {};
  };
  auto [sender, receiver] = state::tab_state::parser_channel();
  { auto closing = std::move(sender); }
  // The watcher runs on the test's own thread, so its id is known here and has to be stored before
  // the call.
  watcher_thread = std::this_thread::get_id();
  watch_live_replays(receiver, context);

  // Compared before folder_order is sorted below; after the sort the check would no longer speak
  // of the folder's order.
  EXPECT_EQ(queued, folder_order);
  EXPECT_FALSE(written_alone);
  std::sort(parsed_on_threads.begin(), parsed_on_threads.end());
  std::sort(folder_order.begin(), folder_order.end());
  // Both lists are sorted, so equality means that no replay is missing and none appears twice,
  // whichever worker took it.
  EXPECT_EQ(parsed_on_threads, folder_order) << "each replay is parsed once";
  EXPECT_FALSE(row_threads.empty());
  EXPECT_FALSE(row_threads.contains(watcher_thread)) << "the rows are made on the parse threads";
  // The battles still went into the tracker.
  EXPECT_TRUE(context.parse.player_tracker->value.tracked_players.contains(2));
}

TEST_F(LiveWatcher, ALapsedRawUploadDeadlineIsProcessedWithoutAnEvent) {
  qh_indexing_test::write_replay(folder / "held.krevreplay", "0,11,4,100");
  context.parse.has_database = true;
  // Atomic because the watcher's thread counts while this thread polls.
  std::atomic<int> uploads{0};
  context.parse.ports.upload = [&](const task::replay_parser::Replay&, const LoadedReplayFile&) {
    // First held until a moment already past, then sent.
    if (uploads++ == 0) return UploadOutcome{UploadOutcome::Kind::DeferredUntil, 0, krev_core::Instant{1, 0}};
    return UploadOutcome{UploadOutcome::Kind::Sent, 0, {}};
  };
  qh_test::LogCapture log({"quillhaven::task::replays"});
  auto [sender, receiver] = state::tab_state::parser_channel();
  std::thread watcher([&, events = std::move(receiver)]() mutable { watch_live_replays(events, context); });
  // Bounds the wait: if the second upload never comes, the loop ends after 20 seconds and the
  // count check fails instead of the test hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The sender stays open and sends nothing, so the second upload can come only from the watcher
  // waking for the lapsed deadline.
  while (uploads.load() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  { auto closing = std::move(sender); }
  watcher.join();
  // Read after the join, so a third attempt after the Sent answer would be caught as well.
  EXPECT_EQ(uploads.load(), 2);
  EXPECT_TRUE(context.sent_replays->copy().contains((folder / "held.krevreplay").string()));
  EXPECT_TRUE(has(log.messages(), "raw upload grace lapsed for " + (folder / "held.krevreplay").string()));
}

TEST_F(LiveWatcher, ExportSettingsSentLaterReplaceTheOnesItStartedWith) {
  std::vector<ParserMessage::ExportSettings> taken;
  context.set_export_settings = [&](const ParserMessage::ExportSettings& sent) { taken.push_back(sent); };
  auto [sender, receiver] = state::tab_state::parser_channel();
  ASSERT_TRUE(sender.send(ParserMessage{
      ParserMessage::ExportSettings{true, "/exports", quillhaven_config::settings::ReplayExportFormat::Csv}}));
  { auto closing = std::move(sender); }
  watch_live_replays(receiver, context);
  // Must hold before taken[0] is read; it also rules out a second call for the one message.
  ASSERT_EQ(taken.size(), 1U);
  EXPECT_TRUE(taken[0].auto_export_data);
  EXPECT_EQ(taken[0].auto_export_path, "/exports");
  EXPECT_EQ(taken[0].auto_export_format, quillhaven_config::settings::ReplayExportFormat::Csv);
}

TEST_F(LiveWatcher, DebugModeSwitchesReachItInOrder) {
  std::vector<bool> taken;
  context.set_debug_mode = [&](bool enabled) { taken.push_back(enabled); };
  auto [sender, receiver] = state::tab_state::parser_channel();
  ASSERT_TRUE(sender.send(ParserMessage{ParserMessage::DebugMode{true}}));
  ASSERT_TRUE(sender.send(ParserMessage{ParserMessage::DebugMode{false}}));
  { auto closing = std::move(sender); }
  watch_live_replays(receiver, context);
  // Two opposite switches show the order: a swapped pair would read false, true, and a merged one
  // would hold a single value.
  EXPECT_EQ(taken, (std::vector<bool>{true, false}));
}

TEST_F(LiveWatcher, ARosterScanPanicMarksTheMatchAndTheLoopGoesOn) {
  int scans = 0;
  int unavailable = 0;
  context.scan_live_roster = [&](const ParserMessage::LiveMatchStarted&) {
    // Only the first scan throws. The second message then shows that the exception stayed within
    // its own message and did not end the loop.
    if (scans++ == 0) throw std::runtime_error("bad arena info");
  };
  context.roster_unavailable = [&](const ParserMessage::LiveMatchStarted&) { ++unavailable; };
  qh_test::LogCapture log({"quillhaven::task::replays"});
  auto [sender, receiver] = state::tab_state::parser_channel();
  ASSERT_TRUE(sender.send(ParserMessage{ParserMessage::LiveMatchStarted{}}));
  ASSERT_TRUE(sender.send(ParserMessage{ParserMessage::LiveMatchStarted{}}));
  { auto closing = std::move(sender); }
  watch_live_replays(receiver, context);
  EXPECT_EQ(scans, 2);
  // One mark for two matches: the failed scan is reported as unavailable, the one that succeeded
  // is not.
  EXPECT_EQ(unavailable, 1);
  EXPECT_TRUE(has(log.messages(), "live match stats scan panicked: bad arena info"));
}

}  // namespace
