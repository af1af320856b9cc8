/*
 * Runs parse_and_index_replay on small replay files in a temporary directory, with the context's
 * ports replaced by lambdas that record or fail on demand. The fixture starts every test with a
 * readable replay for a build the registry knows, and each test then changes a port, a flag or the
 * file before the call. Results are checked in three places: the returned kind, the `sleeps` and
 * `indexed` lists that the ports fill, and the player tracker, which shows whether a parsed battle
 * got that far. Log lines are compared whole, so their wording is part of what is tested.
 */
#include "quillhaven/task/indexing/background_parse.hpp"
#include "quillhaven/task/indexing/reconcile.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>

namespace {

using namespace quillhaven;
using namespace quillhaven::task::indexing;
namespace fs = std::filesystem;
using Kind = ParseAndIndexOutcome::Kind;

struct BackgroundParse : testing::Test {
  BackgroundParse() {
    // The last number is the build. It has to match registry_with_build(100) below, or the replay
    // would be skipped for lack of build data.
    qh_indexing_test::write_replay(replay, "0,11,4,100");
    context.player_tracker = quillhaven_viewmodel::player_tracker::new_player_tracker();
    context.ports.parse = qh_indexing_test::roster_parse();
    // Records the wait instead of sleeping, so retry tests finish at once and can still check the
    // number and length of the waits.
    context.ports.sleep = [this](std::chrono::milliseconds wait) { sleeps.push_back(wait); };
    context.ports.index = [this](task::replay_parser::Replay& r, state::task::SourceId source,
                                 bool) -> std::expected<void, krev_core::ErrorReport> {
      // The report must already be built when the index port is called.
      EXPECT_TRUE(r.battle_report);
      indexed.push_back(source);
      return {};
    };
  }
  bool met(std::int64_t account) const { return context.player_tracker->value.tracked_players.contains(account); }

  // Declared before `replay`, whose initializer needs the directory's path; members are
  // initialized in declaration order.
  krev_core::TempDir dir;
  fs::path replay = dir.path() / "20260403_210509_ship_map.krevreplay";
  BackgroundParseContext context{qh_indexing_test::registry_with_build(100)};
  std::vector<std::chrono::milliseconds> sleeps;
  std::vector<state::task::SourceId> indexed;
};

TEST_F(BackgroundParse, WithoutADatabaseTheBattleIsStillRecordedInThePlayerTracker) {
  EXPECT_EQ(parse_and_index_replay(replay, false, context).kind, Kind::NotSent);
  // The tracker saw the parsed battle: an encounter in arena 777, the mate in the division.
  const auto& players = context.player_tracker->value.tracked_players;
  // Stops the test here if a player is missing, since the at(2) calls below would throw.
  ASSERT_TRUE(met(2) && met(3));
  EXPECT_EQ(players.at(2).arena_ids, std::vector<std::int64_t>{777});
  EXPECT_EQ(players.at(2).timestamps.size(), 1U);
  EXPECT_EQ(players.at(2).division_encounters.arena_ids, std::vector<std::int64_t>{777});
  EXPECT_TRUE(indexed.empty()) << "no index rows without a database";
}

TEST_F(BackgroundParse, UploadOutcomesMapAndIndexingNeedsTheLiveSource) {
  // The index port runs only with both a database and a live source, so both are set before the
  // loop.
  context.has_database = true;
  context.live_source = state::task::SourceId{4};
  struct Case {
    UploadOutcome upload;
    Kind expected;
  };
  // A skipped upload splits on its number: 3 gives StableSkip, 0 gives NotShared.
  for (const Case& c : {Case{{UploadOutcome::Kind::Sent, 0, {}}, Kind::Sent},
                        Case{{UploadOutcome::Kind::DeferredUntil, 0, {1800, 5}}, Kind::DeferredUntil},
                        Case{{UploadOutcome::Kind::Skipped, 3, {}}, Kind::StableSkip},
                        Case{{UploadOutcome::Kind::Skipped, 0, {}}, Kind::NotShared},
                        Case{{UploadOutcome::Kind::Failed, 0, {}}, Kind::NotSent}}) {
    context.ports.upload = [&](const task::replay_parser::Replay& r, const LoadedReplayFile&) {
      EXPECT_TRUE(r.battle_report);
      return c.upload;
    };
    const auto outcome = parse_and_index_replay(replay, false, context);
    EXPECT_EQ(outcome.kind, c.expected);
    if (c.expected == Kind::DeferredUntil) {
      // The upload's deadline must come through unchanged. The extra parentheses keep the macro
      // from splitting its arguments at the comma inside the braces.
      EXPECT_EQ(outcome.deadline, (krev_core::Instant{1800, 5}));
    }
    if (c.expected == Kind::StableSkip) {
      EXPECT_EQ(outcome.identity->path, replay.string());
      // The digest is the file's own, so a rewritten file is told apart.
      std::ifstream in(replay, std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(in), {}};
      EXPECT_EQ(outcome.identity->content_digest,
                ReplayFileIdentity::of(replay, std::as_bytes(std::span(bytes))).content_digest);
    }
  }
  // One index call for each of the five cases: even a failed or deferred upload does not keep the
  // battle out of the index.
  EXPECT_EQ(indexed.size(), 5U);
  EXPECT_EQ(indexed.front(), state::task::SourceId{4});
}

TEST_F(BackgroundParse, AFailingOutputIsNotTheReplaysFailure) {
  // A failed export or Discord record is the outputs' own: the replay must not become unindexable.
  context.ports.after_index = [](task::replay_parser::Replay&, const data::game_data::SharedBuildData&) {
    throw std::runtime_error("cannot write the posted-battles file");
  };
  // Must exist before the call, as it can only hold messages logged during its lifetime.
  qh_test::LogCapture log({"quillhaven::task::replays"});
  const auto outcome =
      reconcile_replay_index(replay, false, false, [&] { return parse_and_index_replay(replay, false, context); });
  // The exception is caught and logged on the way, so the result is the same NotSent as for a run
  // without outputs.
  EXPECT_EQ(outcome.kind, ReconcileOutcome::Kind::NotSent);
  const auto messages = log.messages();
  EXPECT_NE(std::ranges::find(messages, "failed to write the outputs of replay " + replay.string() +
                                            ": cannot write the posted-battles file"),
            messages.end());
  EXPECT_TRUE(met(2)) << "the battle still reached the player tracker";
}

TEST_F(BackgroundParse, AlreadySentTouchesNeitherUploadNorTracker) {
  bool uploaded = false;
  context.ports.upload = [&](const task::replay_parser::Replay&, const LoadedReplayFile&) {
    uploaded = true;
    // Only satisfies the signature; the test expects this never to run.
    return UploadOutcome{};
  };
  EXPECT_EQ(parse_and_index_replay(replay, true, context).kind, Kind::Sent);
  EXPECT_FALSE(uploaded);
  EXPECT_TRUE(context.player_tracker->value.tracked_players.empty());
}

TEST_F(BackgroundParse, ReadFailuresWaitFiveSecondsEachAndParseFailuresNever) {
  context.ports.load_file = [](const fs::path&) -> std::expected<LoadedReplayFile, LoadFailure> {
    return std::unexpected(LoadFailure{false, krev_core::ErrorReport("locked by the game"), std::nullopt});
  };
  EXPECT_EQ(parse_and_index_replay(replay, false, context).kind, Kind::Failed);
  // Parentheses pick the count-and-value constructor: three waits of 5000 ms, fifteen seconds in
  // all if they were real.
  EXPECT_EQ(sleeps, (std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(5000))));

  // Drops the three waits of the read failures, so the check below sees only those of the parse
  // failures.
  sleeps.clear();
  // Back to the unset port the fixture starts with, so the real file is loaded and the parse port
  // is reached.
  context.ports.load_file = {};
  int parses = 0;
  context.ports.parse =
      [&](const task::replay_parser::Replay&,
          std::string_view) -> std::expected<task::replay_parser::ParsedReplay, krev_core::ErrorReport> {
    ++parses;
    return std::unexpected(krev_core::ErrorReport("bad packet"));
  };
  EXPECT_EQ(parse_and_index_replay(replay, false, context).kind, Kind::Failed);
  // A parse failure is also retried, up to three attempts, but back to back.
  EXPECT_EQ(parses, 3);
  EXPECT_TRUE(sleeps.empty());
  EXPECT_TRUE(context.player_tracker->value.tracked_players.empty());
}

// Bytes that are no replay get their answer at the first read, without a wait: a file cut short or empty is
// left until it changes (the game may still be writing it), any other is given up.
TEST_F(BackgroundParse, AFileThatDoesNotParseIsAnsweredAtOnce) {
  std::ifstream in(replay, std::ios::binary);
  const std::string whole{std::istreambuf_iterator<char>(in), {}};
  struct Case {
    // Serves as both the file's stem and the label on a failed check.
    const char* what;
    std::string bytes;
    Kind kind;
  };
  // The foreign file is as long as the real replay, so its content and not its length must decide
  // between Failed and Skipped.
  const Case cases[] = {
      {"cut short", whole.substr(0, whole.size() / 2), Kind::Skipped},
      {"empty", "", Kind::Skipped},
      {"not a replay", std::string(whole.size(), 'z'), Kind::Failed},
  };
  for (const Case& c : cases) {
    const fs::path file = dir.path() / (std::string(c.what) + ".krevreplay");
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the parse reads them.
    std::ofstream(file, std::ios::binary) << c.bytes;
    EXPECT_EQ(parse_and_index_replay(file, false, context).kind, c.kind) << c.what;
    EXPECT_TRUE(sleeps.empty()) << c.what;
  }
  EXPECT_TRUE(context.player_tracker->value.tracked_players.empty());
}

TEST_F(BackgroundParse, SkipsAGoneFileAndABuildWithoutData) {
  qh_test::LogCapture log({"quillhaven::task::replays"});
  // Never created, so the load finds nothing at this path.
  const fs::path gone = dir.path() / "gone.krevreplay";
  EXPECT_EQ(parse_and_index_replay(gone, false, context).kind, Kind::Skipped);
  EXPECT_TRUE(sleeps.empty());

  const fs::path zero = dir.path() / "zero.krevreplay";
  // Build 0 is reported as "unknown" in the message checked below, and the replay is skipped, not
  // failed.
  qh_indexing_test::write_replay(zero, "0,11,4,0");
  EXPECT_EQ(parse_and_index_replay(zero, false, context).kind, Kind::Skipped);
  const fs::path bad = dir.path() / "bad.krevreplay";
  // The build is known here, but the third field is no number, which counts as a failure and not a
  // skip.
  qh_indexing_test::write_replay(bad, "0,11,x,100");
  EXPECT_EQ(parse_and_index_replay(bad, false, context).kind, Kind::Failed);

  const auto messages = log.messages();
  auto has = [&](const std::string& t) { return std::find(messages.begin(), messages.end(), t) != messages.end(); };
  EXPECT_TRUE(has("replay " + gone.string() + " no longer exists; skipping"));
  EXPECT_TRUE(has("Skipping replay " + zero.string() + ": no data for build unknown"));
}

}  // namespace
