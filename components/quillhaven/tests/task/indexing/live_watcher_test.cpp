#include "quillhaven/task/indexing/live_watcher.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace {

using namespace quillhaven;
using namespace quillhaven::task::indexing;
namespace fs = std::filesystem;
using state::tab_state::ParserMessage;

struct LiveWatcher : testing::Test {
  LiveWatcher() {
    fs::create_directories(folder);
    context.replays_dir = folder;
    context.parse.player_tracker = quillhaven_viewmodel::player_tracker::new_player_tracker();
    context.parse.ports.parse = [this](const task::replay_parser::Replay& replay, std::string_view build) {
      parsed.push_back(replay.path->filename().string());
      return qh_indexing_test::roster_parse()(replay, build);
    };
    context.parse.ports.sleep = [](std::chrono::milliseconds) {};
    context.report_stopped = [this](const std::string& reason) { stopped.push_back(reason); };
  }
  bool has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
  }

  krev_core::TempDir dir;
  fs::path folder = dir.path() / "replays";
  LiveWatcherContext context{qh_indexing_test::registry_with_build(100)};
  std::vector<std::string> parsed;  // written by the watcher thread, read after it ended
  std::vector<std::string> stopped;
};

TEST_F(LiveWatcher, WithoutGameDataItStopsAndSaysSo) {
  LiveWatcherContext empty{data::game_data::GameDataRegistry("/nowhere", "en", "")};
  empty.replays_dir = folder;
  empty.report_stopped = [this](const std::string& reason) { stopped.push_back(reason); };
  qh_test::LogCapture log({"quillhaven::task::replays"});
  auto [sender, receiver] = state::tab_state::parser_channel();
  watch_live_replays(receiver, empty);
  EXPECT_TRUE(has(log.messages(), "No game data loaded, cannot enumerate replays directory"));
  EXPECT_EQ(stopped, std::vector<std::string>{"no game data is loaded"});
}

TEST_F(LiveWatcher, RecordsEveryFinishedReplayInThePlayerTracker) {
  qh_indexing_test::write_replay(folder / "old.krevreplay", "0,11,4,100");
  qh_indexing_test::write_replay(folder / "temp.krevreplay", "0,11,4,100");
  std::ofstream(folder / "notes.json") << "{}";
  auto [sender, receiver] = state::tab_state::parser_channel();
  std::thread watcher([&, events = std::move(receiver)]() mutable { watch_live_replays(events, context); });

  qh_indexing_test::write_replay(folder / "new.krevreplay", "0,11,4,100");
  ASSERT_TRUE(sender.send(ParserMessage{ParserMessage::ReplayCreated{folder / "new.krevreplay"}}));
  ASSERT_TRUE(sender.send(ParserMessage{ParserMessage::ReplayModified{folder / "temp.krevreplay"}}));
  { auto closing = std::move(sender); }
  watcher.join();

  std::sort(parsed.begin(), parsed.end());
  EXPECT_EQ(parsed, (std::vector<std::string>{"new.krevreplay", "old.krevreplay"}));
  // An encounter really went into the tracker.
  const auto& players = context.parse.player_tracker->value.tracked_players;
  ASSERT_TRUE(players.contains(2));
  EXPECT_EQ(players.at(2).arena_ids, std::vector<std::int64_t>{777});
  EXPECT_FALSE(players.at(2).timestamps.empty());
  EXPECT_TRUE(stopped.empty()) << "a closed channel is a normal end";
}

TEST_F(LiveWatcher, ALapsedRawUploadDeadlineIsProcessedWithoutAnEvent) {
  qh_indexing_test::write_replay(folder / "held.krevreplay", "0,11,4,100");
  context.parse.has_database = true;
  std::atomic<int> uploads{0};
  context.parse.ports.upload = [&](const task::replay_parser::Replay&, const LoadedReplayFile&) {
    // First held until a moment already past, then sent.
    if (uploads++ == 0) return UploadOutcome{UploadOutcome::Kind::DeferredUntil, 0, krev_core::Instant{1, 0}};
    return UploadOutcome{UploadOutcome::Kind::Sent, 0, {}};
  };
  qh_test::LogCapture log({"quillhaven::task::replays"});
  auto [sender, receiver] = state::tab_state::parser_channel();
  std::thread watcher([&, events = std::move(receiver)]() mutable { watch_live_replays(events, context); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (uploads.load() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  { auto closing = std::move(sender); }
  watcher.join();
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
  EXPECT_EQ(taken, (std::vector<bool>{true, false}));
}

TEST_F(LiveWatcher, ARosterScanPanicMarksTheMatchAndTheLoopGoesOn) {
  int scans = 0;
  std::vector<std::string> unavailable;
  context.scan_live_roster = [&](const ParserMessage::LiveMatchStarted&) {
    if (scans++ == 0) throw std::runtime_error("bad arena info");
  };
  context.roster_unavailable = [&](const ParserMessage::LiveMatchStarted&, const std::string& text) {
    unavailable.push_back(text);
  };
  qh_test::LogCapture log({"quillhaven::task::replays"});
  auto [sender, receiver] = state::tab_state::parser_channel();
  ASSERT_TRUE(sender.send(ParserMessage{ParserMessage::LiveMatchStarted{}}));
  ASSERT_TRUE(sender.send(ParserMessage{ParserMessage::LiveMatchStarted{}}));
  { auto closing = std::move(sender); }
  watch_live_replays(receiver, context);
  EXPECT_EQ(scans, 2);
  EXPECT_EQ(unavailable.size(), 1U);
  EXPECT_TRUE(has(log.messages(), "live match stats scan panicked: bad arena info"));
}

}  // namespace
