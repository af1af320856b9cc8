/*
 * Exercises the reconcile pass at two levels: the step for one replay, driven by stub jobs, and
 * the whole pass over a temporary folder. The step tests count how often the job runs, because a
 * settled replay must be answered without calling it. The fixture replaces parsing and index
 * writing with functions of its own, runs the pass to its end on the test's thread and then drains
 * the two channels, one for progress and one for the final message. Two runs within a test share
 * the database and the blacklist kept there, so their order matters.
 */
#include "quillhaven/task/indexing/reconcile.hpp"

#include "../../support/fake_gui.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"
#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/index/unindexable.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <span>
#include <stdexcept>

namespace {

using namespace quillhaven;
using namespace quillhaven::task::indexing;
namespace fs = std::filesystem;
using K = ReconcileOutcome::Kind;

TEST(ReconcileStep, MapsTheJobAndBlacklistsFailuresAndPanics) {
  qh_test::LogCapture log({"quillhaven::task::replays"});
  int runs = 0;
  // Makes a job that counts its run and reports the given kind. The kind is copied because the job
  // outlives this call, while the counter is shared by reference.
  auto job = [&](ParseAndIndexOutcome::Kind kind) {
    return [&runs, kind] {
      ++runs;
      return ParseAndIndexOutcome{kind};
    };
  };
  // With both flags set the step answers UpToDate by itself. Clearing either one, as the next two
  // calls do, lets the job run and its kind become the outcome.
  EXPECT_EQ(reconcile_replay_index("/r/a", true, true, job(ParseAndIndexOutcome::Kind::Sent)).kind, K::UpToDate);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(reconcile_replay_index("/r/a", true, false, job(ParseAndIndexOutcome::Kind::Sent)).kind, K::Sent);
  EXPECT_EQ(reconcile_replay_index("/r/a", false, true, job(ParseAndIndexOutcome::Kind::Skipped)).kind, K::Skipped);
  EXPECT_EQ(reconcile_replay_index("/r/b", false, true, job(ParseAndIndexOutcome::Kind::Failed)).kind, K::Blacklisted);
  // An int is thrown rather than a std::exception, so the step has to catch whatever a job throws.
  // The outcome is the same as for a failed parse, but the log words it as a panic.
  EXPECT_EQ(reconcile_replay_index("/r/c", false, true, []() -> ParseAndIndexOutcome { throw 7; }).kind,
            K::Blacklisted);
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"failed to parse replay /r/b (blacklisted)",
                                                      "panic while parsing replay /r/c (blacklisted)"}));
}

TEST(ReconcileStep, StartUpFormSkipsIndexedReplaysWhoseUploadIsSettled) {
  krev_core::TempDir dir;
  const fs::path replay = dir.path() / "a.krevreplay";
  std::ofstream(replay, std::ios::binary) << "first contents";
  const std::string first = "first contents";
  // Built from the path and the bytes, so other contents under the same path no longer match what
  // the set holds. The later contents differ in length too, 15 bytes against 14.
  const ReplayFileIdentity identity = ReplayFileIdentity::of(replay, std::as_bytes(std::span(first)));
  StableUploadSkips skips;
  skips.insert(identity);
  int runs = 0;
  const auto job = [&] {
    ++runs;
    // Hands back the identity that is already in the set, so recording the refusal adds nothing
    // and the second call reports the set as unchanged.
    return ParseAndIndexOutcome{ParseAndIndexOutcome::Kind::StableSkip, {}, identity};
  };
  EXPECT_EQ(reconcile_replay_index_at_start(replay, true, false, true, skips, job).first.kind, K::UpToDate);
  EXPECT_EQ(runs, 0);
  // The file changed: parsed again, and its refusal is already known.
  std::ofstream(replay, std::ios::binary | std::ios::trunc) << "second contents";
  const auto [outcome, changed] = reconcile_replay_index_at_start(replay, true, false, true, skips, job);
  EXPECT_EQ(outcome.kind, K::StableSkip);
  EXPECT_FALSE(changed);
  EXPECT_EQ(runs, 1);
}

// A folder of four replays with four fates: good is written, bad_version does not parse,
// unwritable parses but its write is refused, and other_build is of build 95 while the registry is
// made with build 100.
struct ReconcileJob : testing::Test {
  ReconcileJob() {
    fs::create_directories(folder);
    qh_indexing_test::write_replay(folder / "good.krevreplay", "0,11,4,100");
    qh_indexing_test::write_replay(folder / "bad_version.krevreplay", "0,x,4,100");
    qh_indexing_test::write_replay(folder / "unwritable.krevreplay", "0,11,4,100");
    qh_indexing_test::write_replay(folder / "other_build.krevreplay", "0,11,4,95");
    context.replays_dir = folder;
    context.parse = qh_indexing_test::roster_parse();
    context.index = [this](task::replay_parser::Replay& r, state::task::SourceId, bool,
                           bool overwrite) -> std::expected<void, krev_core::ErrorReport> {
      // Noted before the refusal below, so an attempted write counts here even when it fails. That
      // is why the forced run expects two entries and not one.
      writes.push_back({r.path->filename().string(), overwrite});
      if (r.path->filename() == "unwritable.krevreplay") return std::unexpected(krev_core::ErrorReport("disk full"));
      return {};
    };
  }

  // Runs one pass to its end and returns its progress pairs with its outcome. The progress sender
  // is gone before the queue is drained, so nothing can arrive during the drain.
  std::pair<std::vector<state::task::ProgressPair>, state::task::BackgroundTaskOutcome> run(bool force) {
    auto gui = qh_test::make_fake_gui();
    auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
    state::task::ProgressReceiver progress(std::make_shared<util::ui_channel::UiQueue<state::task::ProgressPair>>());
    {
      util::ui_channel::UiProgressSender<state::task::ProgressPair> progress_sender(progress.queue(), gui,
                                                                                    std::chrono::milliseconds(250));
      reconcile_index_thread(context, progress_sender, sender, force);
    }
    std::vector<state::task::ProgressPair> pairs;
    for (auto& m : progress.drain(gui)) pairs.push_back(std::get<0>(m));
    auto messages = receiver.drain(gui);
    // An EXPECT does not stop the function, so with no message at(0) below throws instead of
    // reading past the end.
    EXPECT_EQ(messages.size(), 1U);
    return {std::move(pairs), std::move(std::get<0>(messages.at(0)))};
  }

  // The order of these members matters: folder and db are built from dir, and context from db.
  // Destruction goes the other way, so the database closes before its directory is removed.
  krev_core::TempDir dir;
  fs::path folder = dir.path() / "replays";
  quillhaven_config::db::DbPool db = quillhaven_config::db::open_database_and_migrate(dir.path() / "q.db").value();
  RefreshContext context{qh_indexing_test::registry_with_build(100), std::nullopt, db};
  std::vector<std::pair<std::string, bool>> writes;
};

TEST_F(ReconcileJob, CountsOnlyWrittenReplaysAndRemembersTheUnparseable) {
  qh_test::LogCapture log({"quillhaven::task::replays"});
  auto [pairs, outcome] = run(false);
  // Five pairs for four replays: a start at zero, then one step for each replay whatever became of
  // it.
  EXPECT_EQ(pairs, (std::vector<state::task::ProgressPair>{{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}));
  ASSERT_TRUE(outcome.has_value());
  const auto& complete = std::get<state::task::BackgroundTaskResult::ReconcileIndexComplete>(outcome->value);
  // The replay whose rows could not be written is not counted as indexed.
  EXPECT_EQ(complete.indexed, 1U);
  EXPECT_EQ(complete.total, 4U);
  EXPECT_TRUE(quillhaven_config::index::load_unindexable(db).should_skip(folder / "bad_version.krevreplay"));
  const auto messages = log.messages();
  EXPECT_NE(std::find(messages.begin(), messages.end(),
                      "failed to parse replay " + (folder / "bad_version.krevreplay").string() + " (blacklisted)"),
            messages.end());

  // A forced run parses again with overwrite, but still not the blacklisted replay.
  writes.clear();
  log.clear();
  auto [forced_pairs, forced] = run(true);
  ASSERT_TRUE(forced.has_value());
  // These are good and unwritable. bad_version is held back by the blacklist and other_build does
  // not get as far as the write. Without the clear above, the first run's entries, written without
  // overwrite, would fail the next check.
  EXPECT_EQ(writes.size(), 2U);
  EXPECT_TRUE(std::all_of(writes.begin(), writes.end(), [](const auto& w) { return w.second; }));
  const auto again = log.messages();
  EXPECT_EQ(std::count_if(again.begin(), again.end(),
                          [](const std::string& m) { return m.find("blacklisted") != std::string::npos; }),
            0);
}

TEST_F(ReconcileJob, WithoutGameDataItFailsAtOnceAndAnEmptyFolderCountsNothing) {
  // The folder is given and holds replays, so the failure can only come from the registry, which
  // finds no game data under its path.
  RefreshContext empty{data::game_data::GameDataRegistry("/nowhere", "en", ""), folder, db};
  auto gui = qh_test::make_fake_gui();
  auto [sender, receiver] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
  state::task::ProgressReceiver progress(std::make_shared<util::ui_channel::UiQueue<state::task::ProgressPair>>());
  {
    util::ui_channel::UiProgressSender<state::task::ProgressPair> progress_sender(progress.queue(), gui,
                                                                                  std::chrono::milliseconds(250));
    reconcile_index_thread(empty, progress_sender, sender, false);
  }
  // The pass gives up before its first progress pair, so not even a zero count is sent.
  EXPECT_TRUE(progress.drain(gui).empty());
  auto messages = receiver.drain(gui);
  ASSERT_FALSE(std::get<0>(messages.at(0)).has_value());
  EXPECT_EQ(std::get<0>(messages.at(0)).error().to_string(), "no game data loaded, cannot enumerate replays directory");

  // This directory is never created. The pass treats it as an empty one and completes with a
  // single zero pair, not with an error.
  context.replays_dir = dir.path() / "no_replays_here";
  auto [pairs, outcome] = run(false);
  EXPECT_EQ(pairs, (std::vector<state::task::ProgressPair>{{0, 0}}));
  const auto& complete = std::get<state::task::BackgroundTaskResult::ReconcileIndexComplete>(outcome->value);
  EXPECT_EQ(complete.indexed, 0U);
  EXPECT_EQ(complete.total, 0U);
}

}  // namespace
