// "load-replay": a replay opened from a file or taken open, parsed with its build and sent back with its
// display report.

#include "quillhaven/task/replay_parser/load_replay.hpp"

#include "krev_battle_world/report/battle_report.hpp"
#include "quillhaven/task/replay_parser/display_report.hpp"
#include "quillhaven/task/replay_parser/open_replay.hpp"
#include "quillhaven/util/error/quillhaven_error.hpp"
#include "sample_build.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_replays/replay_file.hpp"
#include "qh_test_log/capture.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <span>
#include <thread>

namespace quillhaven::task::replay_parser {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class NullGui final : public util::ui_channel::GuiContext {
 public:
  void request_repaint(std::source_location) override {}
  void request_repaint_after(std::chrono::nanoseconds, std::source_location) override {}
};

data::game_data::LoadedGameData sample_snapshot(bool debug_mode) {
  return data::game_data::LoadedGameData{testing::sample_registry(),
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         {},
                                         std::make_shared<state::tab_state::PersonalRatingData>(),
                                         std::make_shared<NullGui>(),
                                         debug_mode};
}

// The task's one outcome, waiting at most ten seconds.
state::task::BackgroundTaskOutcome wait_for(state::task::BackgroundTask& task, const util::ui_channel::GuiHandle& gui) {
  for (int i = 0; i < 1000; ++i) {
    if (auto outcome = task.poll(gui)) return std::move(*outcome);
    std::this_thread::sleep_for(10ms);
  }
  ADD_FAILURE() << "the replay load did not finish";
  return std::unexpected(krev_core::ErrorReport("timed out"));
}

TEST(LoadReplay, OpensParsesAndReportsASampleReplayThenReloadsTheSameObject) {
  const auto snapshot = sample_snapshot(true);
  const fs::path file = qh_test_paths::sample_replays().at(0);

  auto load = spawn_load_replay_thread(snapshot, file, state::task::ReplayLoadSource::AutoLoad);
  EXPECT_TRUE(std::holds_alternative<state::task::BackgroundTaskKind::LoadingReplay>(load.kind.value));
  auto outcome = wait_for(load, snapshot.gui_context);
  ASSERT_TRUE(outcome) << outcome.error().to_string();
  auto& loaded = std::get<state::task::BackgroundTaskResult::ReplayLoaded>(outcome->value);
  EXPECT_EQ(loaded.source, state::task::ReplayLoadSource::AutoLoad);
  const SharedReplay replay = loaded.replay;
  {
    std::shared_lock lock(replay->lock);
    EXPECT_EQ(replay->path, file);
    ASSERT_TRUE(replay->battle_report);
    EXPECT_FALSE(replay->battle_report->players.empty());
    EXPECT_NE(replay->results_presence, kNoResultsPresence);
    ASSERT_TRUE(replay->display_report) << "the thread builds the display report with the parse";
    EXPECT_TRUE(replay->display_report->debug_mode) << "the report session comes from the snapshot";
    EXPECT_EQ(replay->display_report->build_data, testing::sample_build());
  }

  // A reload of a changed file empties the previous results, then parses the same object again.
  {
    std::unique_lock lock(replay->lock);
    replay->clear_parse();
    EXPECT_FALSE(replay->battle_report);
    EXPECT_FALSE(replay->display_report);
    EXPECT_EQ(replay->results_presence, kNoResultsPresence);
  }
  auto again = load_replay_in_background(snapshot, replay, state::task::ReplayLoadSource::Reload);
  auto reloaded = wait_for(again, snapshot.gui_context);
  ASSERT_TRUE(reloaded) << reloaded.error().to_string();
  const auto& second = std::get<state::task::BackgroundTaskResult::ReplayLoaded>(reloaded->value);
  EXPECT_EQ(second.replay, replay);
  EXPECT_EQ(second.source, state::task::ReplayLoadSource::Reload);
  std::shared_lock lock(replay->lock);
  EXPECT_TRUE(replay->battle_report);
  EXPECT_TRUE(replay->display_report);
}

TEST(LoadReplay, ReportsUnreadableFilesAndBuildsWithoutGameData) {
  const auto snapshot = sample_snapshot(false);

  // A missing file does not appear by reading it again.
  auto missing = spawn_load_replay_thread(snapshot, fs::path("/nonexistent/x.krevreplay"),
                                          state::task::ReplayLoadSource::AutoLoad, ReplayReadRetry{3, 1ms});
  const auto failed = wait_for(missing, snapshot.gui_context);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().to_string(), "path: /nonexistent/x.krevreplay: I/O error: No such file or directory");

  const auto& registry = testing::sample_registry();
  auto file = testing::sample_file(0);
  file.meta.clientVersionFromExe = "14,3,0,99";
  const auto unavailable = resolve_for_replay(registry, file, "/r/a.krevreplay");
  ASSERT_FALSE(unavailable);
  EXPECT_EQ(unavailable.error().to_string(),
            "try installing the matching game client version: Game data for replay build 99 (version 14.3.0) is not "
            "available. The game installation does not contain this build.");
  EXPECT_EQ(unavailable.error().find<util::error::QuillhavenError>()->kind(),
            util::error::QuillhavenError::Kind::ReplayBuildUnavailable);

  file.meta.clientVersionFromExe = "0,12,4,0";
  EXPECT_EQ(resolve_for_replay(registry, file, "/r/a.krevreplay").error().to_string(),
            "replay reports version 0.12.4 with no build number, so its game data cannot be resolved");

  // An open replay whose build cannot be found again keeps what it had and reports why.
  auto open = testing::open_sample(0);
  open->file.meta.clientVersionFromExe = "14,3,0,99";
  open->battle_report = std::make_shared<const krev_battle_world::report::BattleReport>();
  const auto marker = open->battle_report;
  auto reload = load_replay_in_background(snapshot, open, state::task::ReplayLoadSource::Reload);
  const auto refused = wait_for(reload, snapshot.gui_context);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().find<util::error::QuillhavenError>()->kind(),
            util::error::QuillhavenError::Kind::ReplayBuildUnavailable);
  std::shared_lock lock(open->lock);
  EXPECT_EQ(open->battle_report, marker);
}

// Calls `act` once, on the first event of the target whose text starts with `prefix`: a test's way to act
// between two reads of the load thread without guessing at its timing.
class OnFirstLog final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  OnFirstLog(std::string prefix, std::function<void()> act) : prefix_(std::move(prefix)), act_(std::move(act)) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    if (act_ && std::string_view(msg.payload.data(), msg.payload.size()).starts_with(prefix_)) {
      std::exchange(act_, nullptr)();
    }
  }
  void flush_() override {}

 private:
  std::string prefix_;
  std::function<void()> act_;
};

// Calls `act` on every event of the target whose text starts with `prefix`.
class OnEveryLog final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  OnEveryLog(std::string prefix, std::function<void()> act) : prefix_(std::move(prefix)), act_(std::move(act)) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    if (std::string_view(msg.payload.data(), msg.payload.size()).starts_with(prefix_)) act_();
  }
  void flush_() override {}

 private:
  std::string prefix_;
  std::function<void()> act_;
};

std::vector<std::uint8_t> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_bytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::size_t not_ready_warnings(const qh_test::LogCapture& log) {
  return static_cast<std::size_t>(std::ranges::count_if(
      log.messages(), [](const std::string& text) { return text.starts_with("replay not ready (attempt"); }));
}

// Only the watcher's loads read a file again, and only while it may still be in the game's hands: empty or
// cut short, and changed since the read before. The reads are counted by the load's own warnings.
TEST(LoadReplay, ReadsAgainOnlyWhileTheGameMayStillBeWritingTheFile) {
  const auto snapshot = sample_snapshot(false);
  krev_core::TempDir dir;
  const auto whole = file_bytes(qh_test_paths::sample_replays().at(0));
  std::vector<std::uint8_t> foreign(whole.size(), 0x5a);
  struct Case {
    const char* what;
    std::span<const std::uint8_t> bytes;
    state::task::ReplayLoadSource source;
    std::size_t warnings;  // one per read that is followed by another
    bool gave_up;
  };
  const std::span<const std::uint8_t> cut(whole.data(), whole.size() / 2);
  // A file that stays as it was is answered after its second read, as a single read would be answered.
  const Case cases[] = {
      {"cut short, from the watcher", cut, state::task::ReplayLoadSource::AutoLoad, 1, false},
      {"empty, counted for the session", {}, state::task::ReplayLoadSource::SessionStatsOnly, 1, false},
      {"not a replay, from the watcher", foreign, state::task::ReplayLoadSource::AutoLoad, 0, false},
      {"cut short, chosen by hand", cut, state::task::ReplayLoadSource::ManualOpen, 0, false},
      {"cut short, from the listing", cut, state::task::ReplayLoadSource::FileListing, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir.path() / "bad.krevreplay";
    write_bytes(file, c.bytes);
    qh_test::LogCapture log({"quillhaven::ui::replay_parser"});
    // The source's own rule, with three quick reads in place of eight slow ones.
    auto retry = read_retry_for(c.source);
    if (retry.attempts > 1) retry = ReplayReadRetry{3, 1ms};
    auto load = spawn_load_replay_thread(snapshot, file, c.source, retry);
    const auto outcome = wait_for(load, snapshot.gui_context);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(not_ready_warnings(log), c.warnings);
    EXPECT_EQ(outcome.error().message() == "gave up after 3 attempts", c.gave_up) << outcome.error().to_string();
    ASSERT_NE(outcome.error().find<krev_replays::FileFault>(), nullptr);
  }

  // A file still growing is read until the reads run out: each read's warning adds to it.
  {
    const fs::path file = dir.path() / "still-written.krevreplay";
    std::size_t written = whole.size() / 4;
    write_bytes(file, std::span(whole.data(), written));
    qh_test::LogCapture log({"quillhaven::ui::replay_parser"});
    auto grow = std::make_shared<OnEveryLog>("replay not ready", [&] {
      written += whole.size() / 8;
      write_bytes(file, std::span(whole.data(), written));
    });
    auto logger = krev_core::logging::get("quillhaven::ui::replay_parser");
    logger->sinks().push_back(grow);
    auto load =
        spawn_load_replay_thread(snapshot, file, state::task::ReplayLoadSource::AutoLoad, ReplayReadRetry{3, 1ms});
    const auto outcome = wait_for(load, snapshot.gui_context);
    std::erase(logger->sinks(), std::shared_ptr<spdlog::sinks::sink>(grow));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(not_ready_warnings(log), 2U);
    EXPECT_EQ(outcome.error().message(), "gave up after 3 attempts") << outcome.error().to_string();
  }

  // A file the game finishes between two reads opens.
  const qh_test::LogCapture warnings({"quillhaven::ui::replay_parser"});  // the warning is logged at any level
  const fs::path growing = dir.path() / "growing.krevreplay";
  write_bytes(growing, cut);
  auto finish = std::make_shared<OnFirstLog>("replay not ready", [&] { write_bytes(growing, whole); });
  auto logger = krev_core::logging::get("quillhaven::ui::replay_parser");
  logger->sinks().push_back(finish);
  auto load =
      spawn_load_replay_thread(snapshot, growing, state::task::ReplayLoadSource::AutoLoad, ReplayReadRetry{8, 1ms});
  const auto outcome = wait_for(load, snapshot.gui_context);
  std::erase(logger->sinks(), std::shared_ptr<spdlog::sinks::sink>(finish));
  ASSERT_TRUE(outcome) << outcome.error().to_string();
}

}  // namespace
}  // namespace quillhaven::task::replay_parser
