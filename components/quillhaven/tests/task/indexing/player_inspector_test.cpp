/*
 * Runs the background job that fills the player tracker from a list of replays, and checks its
 * outcome, its log and the players it leaves behind. The tests go through one helper that starts
 * the job, drains its channel until the sender is gone and then waits for its thread to end, so
 * the tracker is read after the work is over. A last test takes the step below the job, turning
 * one parsed replay into a battle.
 */
#include "quillhaven/task/indexing/player_inspector.hpp"
#include "quillhaven/task/indexing/tracker.hpp"

#include "../../support/fake_gui.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_core/time_zone.hpp"
#include "qh_test_log/capture.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <thread>

namespace {

using namespace quillhaven;
using namespace quillhaven::task::indexing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Linux lists one entry per live thread of the process under /proc/self/task, so the distance from
// begin to end is the number of threads.
std::size_t thread_count() {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// Returns every outcome the job sent, so a test can demand exactly one. On a timeout it returns
// what has come so far, and the caller's size check fails.
std::vector<quillhaven::state::task::BackgroundTaskOutcome> run_fill(
    std::vector<fs::path> paths, quillhaven::data::game_data::GameDataRegistry registry,
    std::shared_ptr<quillhaven_viewmodel::player_tracker::SharedPlayerTracker> tracker, ParseReplay parse) {
  // Has to be counted before the job starts; the wait at the end compares with it to see that the
  // job's thread has gone.
  const std::size_t threads_before = thread_count();
  auto gui = qh_test::make_fake_gui();
  auto task = start_populating_player_inspector(std::move(paths), std::move(registry), std::move(tracker), parse);
  std::vector<quillhaven::state::task::BackgroundTaskOutcome> outcomes;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // The loop ends on the sender's departure, not on the first outcome, so a second answer would be
  // collected too. The pause stands in the step expression and runs after each drain.
  for (bool ended = false; !ended && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(1ms)) {
    for (auto& message : task.receiver->drain(gui)) {
      if (std::holds_alternative<quillhaven::util::ui_channel::SenderGone>(message))
        ended = true;
      else
        outcomes.push_back(std::move(std::get<0>(message)));
    }
  }
  // Its sender dropped, the job's thread may still be in its own clean-up; a process that ends then leaves
  // that thread's OpenSSL state to the leak checker. Wait for the thread itself to end.
  for (const auto until = std::chrono::steady_clock::now() + 10s;
       thread_count() > threads_before && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(1ms);
  return outcomes;
}

TEST(PlayerInspector, RecordsEachParsedReplayAndSkipsTheOthersWithTheirWarning) {
  krev_core::TempDir dir;
  const fs::path good = dir.path() / "good.krevreplay";
  const fs::path no_build = dir.path() / "zero.krevreplay";
  const fs::path other_build = dir.path() / "other.krevreplay";
  const fs::path missing = dir.path() / "gone.krevreplay";
  qh_indexing_test::write_replay(good, "0,11,4,100");
  qh_indexing_test::write_replay(no_build, "0,11,4,0");
  qh_indexing_test::write_replay(other_build, "0,11,4,95");
  auto tracker = quillhaven_viewmodel::player_tracker::new_player_tracker();
  qh_test::LogCapture log({"quillhaven::task::replays"});

  // The unusable replays come first and the good one last, so recording the good one proves that a
  // missing file or a missing build does not stop the run.
  const auto outcomes = run_fill({missing, no_build, other_build, good}, qh_indexing_test::registry_with_build(100),
                                 tracker, qh_indexing_test::roster_parse());
  // One outcome for the whole list of four, and a success although three were skipped.
  ASSERT_EQ(outcomes.size(), 1U);
  ASSERT_TRUE(outcomes[0].has_value());
  EXPECT_TRUE(std::holds_alternative<quillhaven::state::task::BackgroundTaskResult::PopulatePlayerInspectorFromReplays>(
      outcomes[0]->value));

  const auto& players = tracker->value.tracked_players;
  ASSERT_EQ(players.size(), 2U);  // Mate and Foe; not the recorder
  EXPECT_EQ(players.at(2).arena_ids, std::vector<std::int64_t>{777});
  // Player 2 shared the recorder's division, so the battle counts there as well; player 3 was met
  // in the same battle but has no division encounter.
  EXPECT_EQ(players.at(2).division_encounters.arena_ids, std::vector<std::int64_t>{777});
  EXPECT_TRUE(players.at(3).division_encounters.arena_ids.empty());

  const auto messages = log.messages();
  auto has = [&](const std::string& text) {
    return std::find(messages.begin(), messages.end(), text) != messages.end();
  };
  // Build 0 is reported as "unknown", whereas 95 is a real number without data and is named as
  // such.
  EXPECT_TRUE(has("Skipping replay " + no_build.string() + ": no data for build unknown"));
  EXPECT_TRUE(has("Skipping replay " + other_build.string() + ": no data for build 95"));
  // Only the start is compared, because the rest of the line carries the error's own text.
  EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
    return m.starts_with("error attempting to open replay for replay inspector: ");
  }));
  EXPECT_TRUE(has("start_populating_player_inspector replay_count=4"));
}

TEST(PlayerInspector, AnEmptyListAnswersAtOnceAndAThrowStillAnswers) {
  auto tracker = quillhaven_viewmodel::player_tracker::new_player_tracker();
  const auto empty =
      run_fill({}, qh_indexing_test::registry_with_build(100), tracker, qh_indexing_test::roster_parse());
  // Even with nothing to read the job must answer once; whoever waits for its outcome would
  // otherwise see only the sender go.
  ASSERT_EQ(empty.size(), 1U);
  EXPECT_TRUE(empty[0].has_value());

  krev_core::TempDir dir;
  qh_indexing_test::write_replay(dir.path() / "a.krevreplay", "0,11,4,100");
  const ParseReplay throwing =
      [](const quillhaven::task::replay_parser::Replay&,
         std::string_view) -> std::expected<quillhaven::task::replay_parser::ParsedReplay, krev_core::ErrorReport> {
    // Throws instead of returning an error, so the exception leaves the port itself and the job
    // has to turn it into an outcome.
    throw std::runtime_error("decoder blew up");
  };
  const auto failed =
      run_fill({dir.path() / "a.krevreplay"}, qh_indexing_test::registry_with_build(100), tracker, throwing);
  ASSERT_EQ(failed.size(), 1U);
  ASSERT_FALSE(failed[0].has_value());
  // The caller gets this general text; the exception's own "decoder blew up" is not part of it.
  EXPECT_EQ(failed[0].error().to_string(), "populating the player inspector ended without a result");
}

TEST(PlayerInspector, BuildDataWithoutGameParametersSkipsSilently) {
  krev_core::TempDir dir;
  qh_indexing_test::write_replay(dir.path() / "a.krevreplay", "0,11,4,100");
  auto tracker = quillhaven_viewmodel::player_tracker::new_player_tracker();
  qh_test::LogCapture log({"quillhaven::task::replays"});
  // The false makes a registry that has build 100 but without its game parameters, so the build is
  // found and the replay still cannot be used.
  const auto outcomes = run_fill({dir.path() / "a.krevreplay"}, qh_indexing_test::registry_with_build(100, false),
                                 tracker, qh_indexing_test::roster_parse());
  ASSERT_EQ(outcomes.size(), 1U);
  EXPECT_TRUE(tracker->value.tracked_players.empty());
  // The whole log is compared, so a skip warning for the replay would fail the test; only the
  // start line may appear.
  EXPECT_EQ(log.messages(), std::vector<std::string>{"start_populating_player_inspector replay_count=1"});
}

TEST(RecordedBattle, TakesTheRosterAndTheLocalDateOfTheReplay) {
  krev_core::TempDir dir;
  qh_indexing_test::write_replay(dir.path() / "a.krevreplay", "0,11,4,100", "05.03.2024 21:07:09");
  auto file = krev_replays::ReplayFile::from_file(dir.path() / "a.krevreplay");
  ASSERT_TRUE(file);
  quillhaven::task::replay_parser::Replay replay(std::move(*file), dir.path() / "a.krevreplay", nullptr, nullptr);
  // Without a stored parse there is no roster to take, and the result is empty rather than a
  // battle with no players.
  EXPECT_FALSE(recorded_battle(replay));  // not parsed yet
  replay.store_parse(*qh_indexing_test::roster_parse()(replay, "100"));
  const auto battle = recorded_battle(replay);
  ASSERT_TRUE(battle);
  EXPECT_EQ(battle->arena, 777);
  // Three entries, the recorder included, while the tracker above ends up with two players because
  // it leaves the recorder out.
  EXPECT_EQ(battle->roster.size(), 3U);
  EXPECT_EQ(battle->roster[0].prebattle_id, std::optional<std::int64_t>(5));
  EXPECT_EQ(battle->vehicles.size(), 3U);
  // Only presence is checked: the replay's date text is a local time without a zone, so the
  // instant it stands for depends on the zone in use.
  EXPECT_TRUE(battle->time.has_value());
}

}  // namespace
