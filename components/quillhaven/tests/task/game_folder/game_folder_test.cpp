// The game folder: its check, its load, the reset when it changes, the battle in progress and the folder's
// events in the frame.

#include "support.hpp"

#include "krev_battle_world/report/battle_report.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <shared_mutex>

namespace quillhaven::task::game_folder {
namespace {

namespace fs = std::filesystem;
using test::eventually;
using test::RecordingGui;

// The one build that the sample folder is expected to yield. The build list, the current build and
// the cached build are all compared with it, so it has to change together with the sample data.
constexpr std::uint32_t kSampleBuild = 8123456;

// Polls until the task has an outcome or the time limit of `eventually` is reached. The assignment
// inside the lambda keeps the outcome that `poll` hands out, so the task need not be asked for it
// again. A timeout is recorded as a non-fatal failure and comes back as the error "timed out", so
// callers can still test the result.
state::task::BackgroundTaskOutcome wait_for(state::task::BackgroundTask& task, const util::ui_channel::GuiHandle& gui) {
  std::optional<state::task::BackgroundTaskOutcome> outcome;
  EXPECT_TRUE(eventually([&] { return (outcome = task.poll(gui)).has_value(); })) << "the task did not finish";
  return outcome ? std::move(*outcome) : std::unexpected(krev_core::ErrorReport("timed out"));
}

// Fixtures are read from the source tree, so the tests do not depend on the working directory.
fs::path fixture(std::string_view name) {
  return qh_test_paths::source_dir() / "components/quillhaven/tests/task/game_folder/fixtures" / name;
}

TEST(GameFolder, ChecksWhetherTheFolderLooksLikeAnInstallation) {
  krev_core::TempDir dir;
  fs::create_directories(dir.path() / "empty");
  fs::create_directories(dir.path() / "only_replays" / "replays");
  fs::create_directories(dir.path() / "only_exe");
  // Writing an empty string still creates the file, with zero bytes. The case below therefore
  // passes on the presence of the executable, not on its content.
  std::ofstream(dir.path() / "only_exe" / "Brinmoor.exe") << "";
  // An empty setting is not flagged, while a missing or an empty folder is. Either the `replays`
  // directory or the executable alone is enough to pass.
  const std::pair<std::string, bool> cases[] = {
      {"", false},
      {(dir.path() / "missing").string(), true},
      {(dir.path() / "empty").string(), true},
      {(dir.path() / "only_replays").string(), false},
      {(dir.path() / "only_exe").string(), false},
      {qh_test_paths::sample_dir().string(), false},
  };
  // One state serves all the cases, so the flag has to be cleared as well as set: it goes true for
  // the missing and the empty folder and must be false again for the next one.
  auto state = test::make_state(std::make_shared<RecordingGui>());
  for (const auto& [folder, invalid] : cases) {
    test::set_krev_dir(*state, folder);
    game_dir_is_valid(*state);
    EXPECT_EQ(state->game_dir_invalid, invalid) << folder;
  }
}

TEST(GameFolder, LoadsTheConfiguredFolderAndResetsOnlyWhenItChanges) {
  auto gui = std::make_shared<RecordingGui>();
  auto state = test::make_state(gui);
  EXPECT_FALSE(data::game_data::loaded_game_data(*state));
  EXPECT_EQ(load_replay(*state, "/r/a.krevreplay").error().to_string(), "game data is not loaded");

  // One list collects the calls of all the services, which makes their order checkable and not
  // just their number.
  std::vector<std::string> calls;
  FolderServices services;
  services.reset_workspaces = [&] { calls.push_back("workspaces"); };
  services.reset_unpacker = [&] { calls.push_back("unpacker"); };
  services.clear_session_stats = [&] { calls.push_back("stats"); };
  services.close_game_data_windows = [&] { calls.push_back("windows"); };
  services.set_default_workspace_folder = [&](const fs::path& folder) { calls.push_back("folder " + folder.string()); };
  // The factory fails on purpose. The install has to go on without a watch, and the test needs no
  // real notifications.
  services.create_watcher =
      [](std::function<void(FsNotification)>) -> std::expected<std::unique_ptr<FsWatcher>, std::string> {
    return std::unexpected(std::string("no watcher here"));
  };

  auto task = start_game_data_load(*state, qh_test_paths::sample_dir(), services);
  EXPECT_TRUE(std::holds_alternative<state::task::BackgroundTaskKind::LoadingGameData>(task.kind.value));
  auto outcome = wait_for(task, gui);
  ASSERT_TRUE(outcome) << outcome.error().to_string();
  // The outcome only carries the loaded data; the state changes when `install_loaded_game_data` is
  // given it below.
  auto loaded = std::get<state::task::BackgroundTaskResult::DataLoaded>(std::move(outcome->value));

  // Both fields get the opposite of what is expected after the reset, so the checks below cannot
  // pass on default values.
  state->pending_session_stats_additions = std::vector<fs::path>{"/r/a.krevreplay"};
  state->replace_session_stats = false;
  // `loaded` is passed without a move because the second install further down needs it again.
  install_loaded_game_data(*state, loaded, services);  // the configured folder is another one
  const std::string replays = "folder " + (qh_test_paths::sample_dir() / "replays").string();
  // The four resets come before the new replays folder is set, so the folder chosen for the new
  // game data is not wiped by them.
  EXPECT_EQ(calls, (std::vector<std::string>{"workspaces", "unpacker", "stats", "windows", replays}));
  EXPECT_FALSE(state->pending_session_stats_additions);
  EXPECT_TRUE(state->replace_session_stats);
  EXPECT_EQ(state->current_build, kSampleBuild);
  EXPECT_EQ(state->available_builds, std::vector<std::uint32_t>{kSampleBuild});
  EXPECT_FALSE(state->game_dir_invalid);
  {
    // The read lock ends with this block. The calls below run on the same thread and must not meet
    // a settings lock that is still held here.
    auto lock = state->settings->read();
    EXPECT_EQ(state->settings->value().settings.krev_dir, qh_test_paths::sample_dir().string());
  }
  // A watcher that cannot be created does not fail the install: the user gets a toast, and both
  // the watcher and its event handle stay empty.
  EXPECT_EQ(state->toasts->copy().at(0).text, "Failed to create file watcher: no watcher here");
  EXPECT_FALSE(state->replay_watcher);
  EXPECT_FALSE(state->watcher_events);

  // Taken before the reset at the end of the test and held across it, to show that the reset drops
  // the state's reference and not the data itself.
  const auto snapshot = data::game_data::loaded_game_data(*state);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->gui_context, state->gui_context);
  const auto replay = load_replay(*state, qh_test_paths::sample_replays().at(0));
  ASSERT_TRUE(replay) << replay.error().to_string();

  // Cleared so that the next comparison sees the second install alone. The replays folder is set
  // again even though the game folder did not change.
  calls.clear();
  install_loaded_game_data(*state, loaded, services);  // the same folder again: nothing is reset
  EXPECT_EQ(calls, std::vector<std::string>{replays});

  reset_for_game_dir_change(*state, services);
  EXPECT_FALSE(state->krev_data);
  EXPECT_FALSE(data::game_data::loaded_game_data(*state));
  // Zero stands for no current build.
  EXPECT_EQ(state->current_build, 0U);
  EXPECT_TRUE(state->available_builds.empty());
  // Work that took a snapshot keeps its game data.
  EXPECT_TRUE(snapshot->krev_data.cached_build(kSampleBuild));
}

// The load throws on the task's side. The exception has to become an error outcome with the text
// of `what()` appended; if it were lost, `wait_for` would run into its time limit instead.
TEST(GameFolder, AFailingLoadStillAnswersItsTask) {
  auto gui = std::make_shared<RecordingGui>();
  auto state = test::make_state(gui);
  FolderServices services;
  std::vector<std::string> listed;
  // Records the folder and answers with an empty optional, so no listing is supplied.
  services.game_files.list_replay_files = [&](const fs::path& folder) {
    listed.push_back(folder.string());
    return std::optional<std::vector<fs::path>>();
  };
  services.load_game_files =
      [&](const data::game_data::GameFilesRequest& request) -> state::task::BackgroundTaskOutcome {
    (void)request.services.list_replay_files("/seen");  // the folder services reach the load
    throw std::runtime_error("archive vanished");
  };
  // The folder need not exist, as the replaced `load_game_files` never looks at it. The only
  // folder listed is then the "/seen" it asks for itself.
  auto task = start_game_data_load(*state, "/games/x", services);
  const auto outcome = wait_for(task, gui);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().to_string(), "loading game data failed unexpectedly: archive vanished");
  EXPECT_EQ(listed, std::vector<std::string>{"/seen"});
}

TEST(GameFolder, WatchesTheReplayFolderTheLoadChose) {
  auto gui = std::make_shared<RecordingGui>();
  auto state = test::make_state(gui);
  // The setting already names the folder that is about to be installed, so the install does not
  // count as a change and the reset services can stay unset.
  test::set_krev_dir(*state, "/games/x");
  std::vector<std::string> folders;
  FolderServices services;
  services.set_default_workspace_folder = [&](const fs::path& folder) { folders.push_back(folder.string()); };
  services.create_watcher =
      [](std::function<void(FsNotification)>) -> std::expected<std::unique_ptr<FsWatcher>, std::string> {
    return std::unexpected(std::string("no watcher here"));
  };
  // The build is put together by hand, with a replays folder one level below the usual one. No
  // such folder exists on disk; only the path is passed along.
  data::game_data::BuildData data(95, dovuzeruro::data::VirtualPath(nullptr));
  data.replays_dir = fs::path("/games/x/replays/12.7.0.0");
  auto registry = std::make_shared<data::game_data::GameDataRegistry>("/games/x", "en", "");
  // Build 95 has to be the registry's current one, because the install takes the replays folder
  // from there. Falling back to the plain "/games/x/replays" would fail the check below.
  registry->set_current(95, std::make_shared<data::game_data::SharedBuild>(std::move(data)));
  state::task::BackgroundTaskResult::DataLoaded loaded;
  loaded.new_dir = "/games/x";
  loaded.krev_data = registry;
  loaded.available_builds = {95};
  install_loaded_game_data(*state, std::move(loaded), services);
  EXPECT_EQ(folders, std::vector<std::string>{"/games/x/replays/12.7.0.0"});
}

TEST(LiveArena, AnnouncesTheMatchWithItsBuildAndLiveReplay) {
  // `build` is what the announcement must carry. A match whose version yields no build is still
  // announced, with the field left empty.
  struct Case {
    std::string_view file;
    std::optional<std::uint32_t> build;
  };
  const Case cases[] = {{"arena_valid.json", 12116141},
                        {"arena_dotted_version.json", std::nullopt},
                        {"arena_three_numbers.json", std::nullopt},
                        {"arena_build_zero.json", std::nullopt}};
  auto state = test::make_state(std::make_shared<RecordingGui>());
  // The state gets the sending end and the test keeps the receiving end, so the test stands where
  // the parser would be.
  auto [sender, receiver] = state::tab_state::parser_channel();
  state->parser_sender = sender;
  int recorded = 0;
  FolderServices services;
  // Replaces the program's recorder with a counter, which shows that each arena file is recorded
  // once and with its four vehicles.
  services.record_live_arena = [&](quillhaven_viewmodel::player_tracker::PlayerTracker&,
                                   const krev_replays::ReplayMeta& meta) {
    EXPECT_EQ(meta.vehicles.size(), 4U);
    ++recorded;
  };
  krev_core::TempDir dir;
  for (const auto& c : cases) {
    const fs::path path = dir.path() / "tempArenaInfo.json";
    // Every case is copied to the same target name, so from the second round on the copy fails
    // unless overwriting is allowed.
    fs::copy_file(fixture(c.file), path, fs::copy_options::overwrite_existing);
    apply_live_arena_info(*state, path, services);
    // `try_recv` does not wait, so the message has to be in the channel by the time
    // `apply_live_arena_info` returns.
    auto message = receiver.try_recv();
    ASSERT_TRUE(message) << c.file;
    const auto& started = std::get<ParserMessage::LiveMatchStarted>(message->value);
    EXPECT_EQ(started.arena_info_path, path);
    // The live replay's path is formed from the directory of the arena file, here the temporary
    // folder.
    EXPECT_EQ(started.replay_path, dir.path() / "temp.krevreplay");
    EXPECT_EQ(started.build, c.build) << c.file;
    ASSERT_TRUE(started.started_at);
    // The announced match is the one the live-match record now holds, with nothing left of the last one.
    std::shared_lock lock(state->player_tracker->lock);
    EXPECT_TRUE(state->player_tracker->value.live_match.is_current(*started.started_at)) << c.file;
    EXPECT_TRUE(state->player_tracker->value.live_match.identities.empty());
  }
  EXPECT_EQ(recorded, 4);

  // The capture begins after the good cases, so exactly two events are expected: one for the file
  // that does not parse and one for the file that cannot be read. Neither may send a message or
  // reach the recorder.
  qh_test::LogCapture log({"quillhaven::tab_state"});
  apply_live_arena_info(*state, fixture("arena_truncated.json"), services);
  apply_live_arena_info(*state, dir.path() / "missing.json", services);
  EXPECT_FALSE(receiver.try_recv());
  EXPECT_EQ(recorded, 4);
  const auto events = log.events();
  ASSERT_EQ(events.size(), 2U);
  for (const auto& event : events) {
    EXPECT_EQ(event.level, spdlog::level::warn);
    EXPECT_TRUE(event.message.starts_with("live arena info update skipped: path: ")) << event.message;
  }
  EXPECT_NE(events[0].message.find(": failed to parse tempArenaInfo.json: "), std::string::npos);
  EXPECT_NE(events[1].message.find(": failed to read tempArenaInfo.json: No such file or directory"),
            std::string::npos);
}

// With the program's recorder the sample's arena becomes the live arena, and a roster scan of that match
// is taken while one of an earlier match is not.
TEST(LiveArena, TheSampleArenaBecomesTheLiveArenaThatTheRosterScanFills) {
  auto state = test::make_state(std::make_shared<RecordingGui>());
  FolderServices services;
  services.record_live_arena = quillhaven_viewmodel::player_tracker::record_live_arena;
  apply_live_arena_info(*state, qh_test_paths::sample_dir() / "replays" / "tempArenaInfo.json", services);
  // An exclusive lock, since `accept_live_roster` below changes the tracker.
  std::unique_lock lock(state->player_tracker->lock);
  auto& tracker = state->player_tracker->value;
  ASSERT_TRUE(tracker.live_arena);
  EXPECT_EQ(tracker.live_arena->players.size(), 4U);
  const auto date = tracker.live_arena->started_at;
  // 86400 seconds are one day, so this roster belongs to a match a day earlier and is refused. The
  // same roster with the arena's own date is accepted and leaves one identity, "tern".
  EXPECT_FALSE(tracker.accept_live_roster({date.seconds - 86400, 0}, {{"tern", {}}}));
  EXPECT_TRUE(tracker.accept_live_roster(date, {{"tern", {}}}));
  EXPECT_EQ(tracker.live_match.identities.size(), 1U);
}

// The tests push events into the queue themselves, in place of a watcher, and
// `apply_replay_folder_events` drains them from the state. Replay loads started by a drain land in
// `background_tasks`, where `finish_tasks` collects them.
class FolderEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    // The same queue is held twice: `events` is the end the tests push to, and the state's handle
    // is the end that gets drained.
    auto queue = std::make_shared<util::ui_channel::UiQueue<ReplayFolderEvent>>(gui);
    events = queue;
    state->watcher_events.emplace(std::move(queue));
  }
  void push(ReplayFolderEvent event) { ASSERT_TRUE(events->push(std::move(event))); }
  // Loads on the test's own thread and sets only `krev_data`. Going through the install would also
  // reset the state and start a watcher. A failed load throws from `value()` and so ends the test.
  void load_sample() {
    auto outcome = data::game_data::load_krev_files({qh_test_paths::sample_dir(), "en", false, "", nullptr});
    state->krev_data = std::get<state::task::BackgroundTaskResult::DataLoaded>(outcome.value().value).krev_data;
  }
  void set_auto_load(bool on) {
    auto lock = state->settings->write();
    state->settings->value().auto_load_latest_replay = on;
  }
  // Waits for the tasks in the order they were started and returns their outcomes without applying
  // them to the state. The list is cleared because the tests count the tasks that each drain adds.
  std::vector<state::task::BackgroundTaskOutcome> finish_tasks() {
    std::vector<state::task::BackgroundTaskOutcome> out;
    for (auto& task : state->background_tasks) out.push_back(wait_for(task, gui));
    state->background_tasks.clear();
    return out;
  }

  // Declared before `state`, whose initializer already uses it.
  std::shared_ptr<RecordingGui> gui = std::make_shared<RecordingGui>();
  std::unique_ptr<state::tab_state::TabState> state = test::make_state(gui);
  util::ui_channel::QueueHandle<ReplayFolderEvent> events;
  FolderServices services;
};

TEST_F(FolderEvents, WaitWhileTheParserHoldsTheFolder) {
  std::vector<fs::path> removed;
  services.remove_from_default_listing = [&](const fs::path& path) { removed.push_back(path); };
  push({ReplayFolderEvent::FileRemoved{"/r/a.txt"}});
  push({ReplayFolderEvent::FileRemoved{"/r/b.krevreplay"}});
  {
    // While the parser holds its lock the drain must neither wait nor lose events: it applies
    // nothing and asks for a repaint in one second to try again. Once the lock is free, both
    // events arrive in the order they were pushed.
    std::lock_guard parser(*state->parser_lock);
    apply_replay_folder_events(*state, services);
    EXPECT_TRUE(removed.empty());
    EXPECT_EQ(gui->delayed(), std::vector<std::chrono::nanoseconds>{std::chrono::seconds(1)});
  }
  apply_replay_folder_events(*state, services);
  EXPECT_EQ(removed, (std::vector<fs::path>{"/r/a.txt", "/r/b.krevreplay"}));
  apply_replay_folder_events(*state, services);
  EXPECT_EQ(removed.size(), 2U);  // each event is applied once

  state->watcher_events.reset();  // without a watch only the lock is tried
  std::lock_guard parser(*state->parser_lock);
  apply_replay_folder_events(*state, services);
  // Still the single request from the first part, so nothing was scheduled for a retry.
  EXPECT_EQ(gui->delayed().size(), 1U);
}

TEST_F(FolderEvents, AStoppedParserIsToldToTheUser) {
  push({ReplayFolderEvent::ParserStopped{"no game data is loaded"}});
  apply_replay_folder_events(*state, services);
  const auto toasts = state->toasts->copy();
  ASSERT_EQ(toasts.size(), 1U);
  EXPECT_EQ(toasts[0].level, state::tab_state::Toast::Level::Error);
  // The reason carried by the event is appended to a fixed sentence.
  EXPECT_EQ(toasts[0].text, "New replays are no longer processed: no game data is loaded");
}

TEST_F(FolderEvents, LoadNewReplaysWithTheSourceTheSettingChooses) {
  const fs::path file = qh_test_paths::sample_replays().at(0);
  push({ReplayFolderEvent::ReplayCreated{file}});
  apply_replay_folder_events(*state, services);  // no game data: dropped
  EXPECT_TRUE(state->background_tasks.empty());

  load_sample();
  // With the setting off the replay counts for the session stats only; with it on the source is
  // AutoLoad.
  for (const bool auto_load : {false, true}) {
    set_auto_load(auto_load);
    push({ReplayFolderEvent::ReplayModified{file}});  // open nowhere: loaded like a new one
    apply_replay_folder_events(*state, services);
    // A fatal check, because `outcomes[0]` is read below and must exist.
    ASSERT_EQ(state->background_tasks.size(), 1U);
    auto outcomes = finish_tasks();
    ASSERT_TRUE(outcomes[0]) << outcomes[0].error().to_string();
    EXPECT_EQ(std::get<state::task::BackgroundTaskResult::ReplayLoaded>(outcomes[0]->value).source,
              auto_load ? state::task::ReplayLoadSource::AutoLoad : state::task::ReplayLoadSource::SessionStatsOnly);
  }
}

TEST_F(FolderEvents, ACopiedReplayLoadsOncePerDrain) {
  load_sample();
  const auto replays = qh_test_paths::sample_replays();
  // Five events name two different files, so the drain starts two loads. A file that is created
  // and then written to in pieces is thus not loaded once per notification.
  push({ReplayFolderEvent::ReplayCreated{replays.at(0)}});
  push({ReplayFolderEvent::ReplayModified{replays.at(0)}});
  push({ReplayFolderEvent::ReplayModified{replays.at(1)}});
  push({ReplayFolderEvent::ReplayModified{replays.at(0)}});
  push({ReplayFolderEvent::ReplayModified{replays.at(1)}});
  apply_replay_folder_events(*state, services);
  EXPECT_EQ(state->background_tasks.size(), 2U);
  finish_tasks();
  // The paths already seen are remembered within one drain only, so a later change of the same
  // file is picked up.
  push({ReplayFolderEvent::ReplayModified{replays.at(0)}});
  apply_replay_folder_events(*state, services);
  EXPECT_EQ(state->background_tasks.size(), 1U) << "a later drain loads it again";
  finish_tasks();
}

TEST_F(FolderEvents, ReloadAChangedReplayInEveryWorkspaceThatShowsIt) {
  load_sample();
  const fs::path file = qh_test_paths::sample_replays().at(0);
  std::vector<replay_parser::SharedReplay> open;
  for (int i = 0; i < 2; ++i) {
    open.push_back(load_replay(*state, file).value());
    // An empty report serves as a marker. It has no players, which tells it apart from the report
    // that a real parse of the sample produces.
    open.back()->battle_report = std::make_shared<krev_battle_world::report::BattleReport>();
  }
  services.open_replays_with_path = [&](const fs::path& path) {
    return path == file ? open : std::vector<replay_parser::SharedReplay>{};
  };
  set_auto_load(false);
  push({ReplayFolderEvent::ReplayModified{file}});
  // This event starts no load: the two tasks counted below belong to the two open replays.
  push({ReplayFolderEvent::PreferencesChanged{}});
  apply_replay_folder_events(*state, services);
  ASSERT_EQ(state->background_tasks.size(), 2U);
  for (const auto& replay : open) {
    // The marker report is gone: emptied, or already replaced by the reload's own.
    std::shared_lock lock(replay->lock);
    EXPECT_FALSE(replay->battle_report && replay->battle_report->players.empty());
  }
  const auto outcomes = finish_tasks();
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    ASSERT_TRUE(outcomes[i]) << outcomes[i].error().to_string();
    const auto& loaded = std::get<state::task::BackgroundTaskResult::ReplayLoaded>(outcomes[i]->value);
    // The reload fills the replay object that is already open instead of making a new one, so
    // whoever shows it sees the new content. The tasks follow the order of `open`.
    EXPECT_EQ(loaded.replay, open[i]);
    EXPECT_EQ(loaded.source, state::task::ReplayLoadSource::SessionStatsOnly);
  }
}

// A reload still parsing holds the replay's read lock; a further change of the file must not make the GUI
// thread wait for the write lock. The new reload empties the replay on its own thread once the parse is done.
TEST_F(FolderEvents, AChangeDuringAReloadLeavesTheGuiThreadFree) {
  load_sample();
  const fs::path file = qh_test_paths::sample_replays().at(0);
  auto replay = load_replay(*state, file).value();
  replay->battle_report = std::make_shared<krev_battle_world::report::BattleReport>();
  services.open_replays_with_path = [&](const fs::path& path) {
    return path == file ? std::vector{replay} : std::vector<replay_parser::SharedReplay>{};
  };
  push({ReplayFolderEvent::ReplayModified{file}});

  std::shared_lock parsing(replay->lock);  // the earlier reload's parse
  // The call runs on a thread of its own so that the test can put a time limit on it.
  auto applied = std::async(std::launch::async, [&] { apply_replay_folder_events(*state, services); });
  const bool returned = applied.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // The lock is released before `get()`. If the call were waiting for the write lock, `get()`
  // would never return while the lock is held here; this way the test goes on and fails at the
  // check below.
  parsing.unlock();
  applied.get();
  ASSERT_TRUE(returned) << "the GUI thread waited for the replay's write lock";
  ASSERT_EQ(state->background_tasks.size(), 1U);

  const auto outcomes = finish_tasks();
  ASSERT_TRUE(outcomes[0]) << outcomes[0].error().to_string();
  // The reload has finished, so a report must be present again and must hold players, unlike the
  // marker.
  std::shared_lock lock(replay->lock);
  ASSERT_TRUE(replay->battle_report);
  EXPECT_FALSE(replay->battle_report->players.empty()) << "the reload's own report replaced the marker";
}

}  // namespace
}  // namespace quillhaven::task::game_folder
