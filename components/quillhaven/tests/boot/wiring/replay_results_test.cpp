// Finished replay loads reaching the App: the inspector, the session statistics, the listing and the
// toast as the reason for the load asks, and dropped or chosen replays loading for real.
#include "quillhaven/boot/wiring/replay_results.hpp"

#include "../../../src/app/shell/app_parts.hpp"
#include "../../support/sample_app.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/data/game_data/loaded_game_data.hpp"
#include "quillhaven/data/versioned_constants/networking.hpp"
#include "quillhaven/state/palette/palette.hpp"
#include "quillhaven/task/replay_parser/registry_session.hpp"
#include "quillhaven/task/replay_parser/replay.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/listing_row/header_summary.hpp"
#include "quillhaven_viewmodel/session_stats/session_stats.hpp"

#include "qh_test_log/capture.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <thread>

namespace {

using namespace quillhaven;
using app::shell::App;
using Source = state::task::ReplayLoadSource;
namespace fs = std::filesystem;

// The table needs real folders: the first five rows name paths that exist on disk, so links and
// ".." can be resolved before comparing. The /nowhere rows have nothing to resolve. The last row
// pins the empty folder, which contains nothing.
TEST(ReplayLiesWithin, ComparesWholeComponentsAndCanonicalFormsWhenBothExist) {
  krev_core::TempDir dir;
  fs::create_directories(dir.path() / "replays" / "sub");
  fs::create_directories(dir.path() / "replays2");
  // A second name for "replays". The file link/sub/a.krevreplay resolves to
  // replays/sub/a.krevreplay and so lies within, though the path as written never mentions that
  // folder.
  fs::create_directory_symlink(dir.path() / "replays", dir.path() / "link");
  std::ofstream(dir.path() / "replays" / "sub" / "a.krevreplay") << "x";
  std::ofstream(dir.path() / "replays2" / "b.krevreplay") << "x";
  const fs::path root = dir.path();
  struct Case {
    fs::path file;
    fs::path folder;
    bool within;
  };
  const Case cases[] = {
      {root / "replays" / "sub" / "a.krevreplay", root / "replays", true},
      {root / "replays" / "sub" / "a.krevreplay", root / "replays/", true},
      {root / "replays2" / "b.krevreplay", root / "replays", false},  // a name prefix is not a folder
      {root / "link" / "sub" / "a.krevreplay", root / "replays", true},
      {root / "replays" / ".." / "replays2" / "b.krevreplay", root / "replays", false},
      {"/nowhere/replays/a.krevreplay", "/nowhere/replays", true},  // missing: compared as given
      {"/nowhere/replays", "/nowhere/replays/sub", false},
      {"/nowhere/x.krevreplay", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(boot::wiring::lies_within(c.file, c.folder), c.within) << c.file;
}

TEST(ReplayCountsInSessionStats, FollowsTheLoadSourceAndTheReplaysFolder) {
  const std::optional<fs::path> inside = fs::path("/game/replays/a.krevreplay");
  const std::optional<fs::path> outside = fs::path("/elsewhere/a.krevreplay");
  const std::optional<fs::path> folder = fs::path("/game/replays");
  // The flags are the expected answers for a file under the folder, a file elsewhere and a replay
  // with no path, each asked with the folder known.
  struct Case {
    Source source;
    bool inside;
    bool outside;
    bool without_path;
  };
  // Three rules show here. SessionStatsOnly counts whatever the path is; FileListing, AutoLoad and
  // Reload count only a file under the replays folder; ManualOpen and SearchOpen never count.
  const Case cases[] = {
      {Source::FileListing, true, false, false},    {Source::ManualOpen, false, false, false},
      {Source::AutoLoad, true, false, false},       {Source::Reload, true, false, false},
      {Source::SessionStatsOnly, true, true, true}, {Source::SearchOpen, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(state::task::debug_name(c.source));
    EXPECT_EQ(boot::wiring::counts_in_session_stats(c.source, inside, folder), c.inside);
    EXPECT_EQ(boot::wiring::counts_in_session_stats(c.source, outside, folder), c.outside);
    EXPECT_EQ(boot::wiring::counts_in_session_stats(c.source, std::nullopt, folder), c.without_path);
    // The path is the one that counts for three of the folder-bound sources above, so only the
    // absent folder can turn their answer to false. SessionStatsOnly still counts, as it does not
    // ask about the folder.
    EXPECT_EQ(boot::wiring::counts_in_session_stats(c.source, inside, std::nullopt),
              c.source == Source::SessionStatsOnly)
        << "an unknown replays folder holds nothing";
  }
}

// Takes the place of the program's records and keeps each game it is handed, so a test can tell
// "counted" from "not counted" by the size of the list. Tests store its address in the services,
// so it has to live for as long as they draw frames. The other calls are ignored.
class CountingRecords final : public state::workspaces::SessionStatsRecords {
 public:
  void clear_games() override {}
  void add_game(state::tabs::stats::PerGameStat game) override { games.push_back(std::move(game)); }
  void show_overview() override {}
  void remove_chart_config(std::uint64_t) override {}
  std::vector<state::tabs::stats::PerGameStat> games;
};

// Gives the tests two ways in. They can go through the app and wait for its background load, or
// make a replay with open() or parsed() and pass it to deliver(), which fixes the load source and
// needs no waiting.
class ReplayResults : public qh_test::SampleApp {
 protected:
  // Loads on the test's own thread, without a background task. A failure is recorded and gives
  // null, so callers must check before use. The error is streamed only when the check fails, so a
  // successful result is never asked for one.
  task::replay_parser::SharedReplay open(const fs::path& path) {
    auto replay = task::game_folder::load_replay(*app->state, path);
    EXPECT_TRUE(replay) << replay.error().to_string();
    return replay ? *replay : nullptr;
  }
  // Opened and parsed, as the "load-replay" thread hands it over.
  task::replay_parser::SharedReplay parsed(const fs::path& path) {
    auto replay = open(path);
    if (!replay) return nullptr;
    // The report is built for the build that recorded the replay, read from the replay's own
    // metadata. A version that cannot be read ends here with null, because the next step needs its
    // build number.
    const auto version = krev_core::GameVersion::try_from_client_exe(replay->file.meta.clientVersionFromExe);
    EXPECT_TRUE(version);
    if (!version) return nullptr;
    const task::replay_parser::RegistryReportSession session(*app->state->krev_data, app->state->personal_rating_data,
                                                             false);
    auto done = task::replay_parser::parse_and_build_report(*replay, std::to_string(version->build), session);
    EXPECT_TRUE(done) << done.error().to_string();
    return replay;
  }
  // Hands `replay` to the frame as a finished load with `source`.
  void deliver(task::replay_parser::SharedReplay replay, Source source) {
    // The result is already waiting in the channel when the frame is drawn, so this one frame
    // finds the task finished and applies it. Callers can check tabs, toasts and records straight
    // after the call. The task is of the same kind as a real load, so it takes the same route
    // through the app.
    auto [tx, rx] = util::ui_channel::ui_channel<state::task::BackgroundTaskOutcome>();
    app->state->background_tasks.push_back({{state::task::BackgroundTaskKind::LoadingReplay{}}, std::move(rx)});
    ASSERT_TRUE(tx.send(
        state::task::BackgroundTaskResult{state::task::BackgroundTaskResult::ReplayLoaded{std::move(replay), source}}));
    gui.frame([&] { app->draw(); });
  }
};

TEST_F(ReplayResults, AReplayOpenedFromThePaletteLoadsIntoTheActiveWorkspaceEndToEnd) {
  const fs::path other_folder = install.path() / "other";
  fs::create_directories(other_folder);
  // A second workspace is made active so that the default one can be seen to stay empty: the
  // replay must land in this workspace and not in replay_workspace.
  const state::task::WorkspaceId id = state::workspaces::workspace_for_directory(*app->state, other_folder);
  app->state->active_workspace = id;
  // With another tab in front at the start, the later check on the inspector shows that the load
  // itself moved it forward.
  app::main_dock::bring_to_front(app->dock, state::tabs::AppTab::of(state::tabs::AppTabKind::Search));

  app->handle_menu_action({state::palette::PaletteAction::OpenReplay{inside.string()}});
  ASSERT_EQ(app->state->background_tasks.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<state::task::BackgroundTaskKind::LoadingReplay>(
      app->state->background_tasks.front().kind.value));
  // The status panel applies the result; the dock, not drawn here, would take the focus request.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The load runs on its own thread, so frames are repeated with a short sleep until the task is
  // gone. After 30 seconds the loop gives up, and the check below it fails instead of the test
  // hanging.
  while (!app->state->background_tasks.empty() && std::chrono::steady_clock::now() < limit) {
    gui.frame([&] {
      app->frame_logic({});
      app::shell::detail::draw_status_panel(*app);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(app->state->background_tasks.empty());

  for (const auto& toast : app->state->toasts->copy()) {
    EXPECT_NE(toast.level, state::tab_state::Toast::Level::Error) << toast.text;
  }
  const auto shown = app->state->workspaces.at(id).open_replays();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(app->state->replay_workspace.open_replays().empty());
  {
    // The replay is shared with other code, so its path and report are read under its own lock.
    // The block releases the lock before the full frame below is drawn.
    std::shared_lock lock(shown.front()->lock);
    EXPECT_EQ(shown.front()->path, inside);
    EXPECT_TRUE(shown.front()->battle_report) << "the replay arrives parsed";
  }
  EXPECT_TRUE(app::main_dock::is_in_front(app->dock, state::tabs::AppTab::replay_parser(0)))
      << "a replay opened by hand brings the inspector to the front";
  // The first full draw, dock included. It comes after the check on the front tab because drawing
  // the dock would take the focus request that the check relies on.
  gui.frame([&] { app->draw(); });
  EXPECT_EQ(toast_texts(), std::vector<std::string>{"Successfully loaded replay"});
}

TEST_F(ReplayResults, ADroppedReplayLoadsForRealAndABrokenOneShowsItsErrorToast) {
  app::shell::FrameInput drop;
  drop.files.dropped = {{inside}};
  // Only this frame is given the dropped file, and it must start exactly one load. The frames that
  // follow just wait for that load to end.
  gui.frame([&] { app->draw(drop); });
  ASSERT_EQ(app->state->background_tasks.size(), 1u);
  ASSERT_TRUE(frames_until([&] { return app->state->background_tasks.empty(); }));
  for (const auto& toast : app->state->toasts->copy()) {
    EXPECT_NE(toast.level, state::tab_state::Toast::Level::Error) << toast.text;
  }
  EXPECT_EQ(app->state->replay_workspace.open_replays().size(), 1u) << "no active workspace: the default one";
  // The loop above also passes when there are no toasts at all, so this makes sure the successful
  // load did report something.
  EXPECT_FALSE(app->state->toasts->copy().empty());

  const fs::path broken = install.path() / "broken.krevreplay";
  std::ofstream(broken) << "not a replay";
  drop.files.dropped = {{broken}};
  gui.frame([&] { app->draw(drop); });
  ASSERT_TRUE(frames_until([&] { return app->state->background_tasks.empty(); }));
  const auto toasts = app->state->toasts->copy();
  ASSERT_FALSE(toasts.empty());
  // The toast from the first drop may still be in the list, so the newest one is looked at.
  EXPECT_EQ(toasts.back().level, state::tab_state::Toast::Level::Error) << "the failure is shown as an error toast";
  EXPECT_FALSE(app->info.show_error_window);
  // The one tab is still that of the good replay: the broken file neither adds a tab nor closes
  // the open one.
  EXPECT_EQ(app->state->replay_workspace.open_replays().size(), 1u);
}

// A bad file opened as File > Open does: the error comes from the first read, names the file and its fault,
// and stays on screen until it is dismissed.
TEST_F(ReplayResults, ABadReplayFileFailsAtOnceSayingWhatIsWrongUntilDismissed) {
  std::ifstream in(inside, std::ios::binary);
  const std::string sample{std::istreambuf_iterator<char>(in), {}};
  ASSERT_GT(sample.size(), 1000u);
  std::uint32_t meta_len = 0;
  std::memcpy(&meta_len, sample.data() + 8, sizeof meta_len);  // little-endian, after the magic and the version
  // The metadata starts at byte 12, after 8 bytes of magic and version and the 4-byte length. With
  // a length of 1000 the head ends at 1012, and a file cut there has all its metadata but no
  // replay data.
  const std::size_t after_head = 12 + meta_len;
  // The fixed seed gives the same noise in every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string noise(4096, '\0');
  for (char& c : noise) c = static_cast<char>('a' + random() % 26);  // never the magic's "K"
  std::string damaged = sample;
  // XOR with a non-zero value always changes the byte, while the file keeps its length. The fault
  // must therefore be reported as damage and not as a file cut short.
  damaged[damaged.size() - 40] = static_cast<char>(damaged[damaged.size() - 40] ^ 0x5a);

  struct Case {
    const char* name;
    std::string bytes;
    std::string fault;
  };
  // For the two shortened files the byte in the message is the length that is left: a sample of
  // 5001 bytes cut in half keeps 2500, and the text must say "cut short at byte 2500".
  const Case cases[] = {
      {"empty.krevreplay", "", "empty file"},
      {"noise.krevreplay", noise, "not a replay"},
      {"head only.krevreplay", sample.substr(0, after_head), "cut short at byte " + std::to_string(after_head)},
      {"half.krevreplay", sample.substr(0, sample.size() / 2),
       "cut short at byte " + std::to_string(sample.size() / 2)},
      {"damaged.krevreplay", damaged, "damaged replay data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Error toasts stay until they are dismissed, so the one from the round before would break the
    // count of exactly one below.
    clear_toasts();
    const fs::path file = install.path() / c.name;
    // The stream is a temporary and closes at the end of this statement, so the whole file is on
    // disk before the app is asked to open it. Binary mode keeps the bytes as they are.
    std::ofstream(file, std::ios::binary) << c.bytes;
    qh_test::LogCapture reads({"quillhaven::ui::replay_parser"});
    app->handle_menu_action({state::palette::PaletteAction::OpenReplay{file.string()}});
    ASSERT_TRUE(frames_until([&] { return app->state->background_tasks.empty(); }));
    // A second attempt at the file would log a line with this beginning. The error has to come
    // from the first read, so none may appear.
    for (const auto& message : reads.messages()) {
      EXPECT_FALSE(message.starts_with("replay not ready")) << "the file was read again: " << message;
    }
    const auto toasts = app->state->toasts->copy();
    ASSERT_EQ(toasts.size(), 1u);
    // The whole text is compared, for example "Could not open empty.krevreplay: empty file", so a
    // change to the wording or to a fault text has to be made here as well.
    EXPECT_EQ(toasts.front().text, "Could not open " + std::string(c.name) + ": " + c.fault);
    EXPECT_EQ(toasts.front().level, state::tab_state::Toast::Level::Error);
  }
  EXPECT_TRUE(app->state->replay_workspace.open_replays().empty());

  // Long after a timed toast would have gone, it is there; its close button takes it away.
  for (int i = 0; i < 30; ++i) gui.frame([&] { app->draw(); }, qh_test::HeldKeys{}, 0.25F);  // 7.5 s
  // Each round cleared the list first, so the one toast left is that of the last case, the damaged
  // file.
  ASSERT_EQ(app->state->toasts->copy().size(), 1u);
  const ImGuiWindow* toast = ImGui::FindWindowByName("##toast0");
  ASSERT_NE(toast, nullptr);
  // The middle of the toast's first text line: its top edge, plus the window padding, plus half
  // the font height. With a top of 100, a padding of 8 and a font size of 13 that is 114.5.
  const float line = toast->Pos.y + ImGui::GetStyle().WindowPadding.y + ImGui::GetFontSize() / 2;
  // The click lands 296 units right of the toast's left edge. The position is written out here and
  // not asked from the toast, so a new toast width or layout must be followed in this line.
  gui.click([&] { app->draw(); }, ImVec2(toast->Pos.x + 290.0F + 6.0F, line));
  EXPECT_TRUE(app->state->toasts->copy().empty());
}

TEST_F(ReplayResults, ANewReplayInTheGameFolderOpensOrOnlyCountsAsTheAutoLoadSettingSays) {
  CountingRecords records;
  services->session_stats.records = &records;
  // Gives a blank game for whatever replay it gets, so whether a battle is counted depends on the
  // load rules alone and not on what the sample contains.
  services->session_stats.replays.session_stat = [](const task::replay_parser::Replay&) {
    return std::optional<state::tabs::stats::PerGameStat>(state::tabs::stats::PerGameStat{});
  };
  int n = 0;
  for (const bool auto_load : {true, false}) {
    SCOPED_TRACE(auto_load ? "auto-load" : "statistics only");
    {
      // The lock is held only for this block. It must be released before frames are drawn, since
      // the app uses the same settings there.
      auto write = app->state->settings->write();
      app->state->settings->value().auto_load_latest_replay = auto_load;
    }
    records.games.clear();
    app->state->replay_workspace.close_all_tabs();
    app->state->toasts->with([](std::vector<state::tab_state::Toast>& toasts) { toasts.clear(); });
    // The counter gives each round its own file, 20990101_200000.krevreplay and then
    // 20990101_200001.krevreplay. The second name has to be new, because copy_file fails when the
    // target already exists.
    const fs::path fresh = install.path() / "replays" / ("20990101_20000" + std::to_string(n++) + ".krevreplay");
    fs::copy_file(qh_test_paths::sample_replays().at(0), fresh);
    // The count is awaited before the tasks. Until the watcher has noticed the file there are no
    // tasks either, so waiting for an empty task list alone could succeed before anything had
    // happened.
    ASSERT_TRUE(frames_until([&] { return !records.games.empty(); })) << "the new battle was not counted";
    ASSERT_TRUE(frames_until([&] { return app->state->background_tasks.empty(); }));
    for (const auto& toast : app->state->toasts->copy()) {
      EXPECT_NE(toast.level, state::tab_state::Toast::Level::Error) << toast.text;
    }
    const auto open = app->state->replay_workspace.open_replays();
    // The battle has been counted in both rounds by now. The setting decides only whether a tab is
    // opened and a toast shown.
    if (auto_load) {
      ASSERT_EQ(open.size(), 1u) << "a second look at the same file keeps one tab";
      std::shared_lock lock(open.front()->lock);
      EXPECT_EQ(open.front()->path, fresh);
      // Each change the watcher reports is a load of its own, and each load says so.
      const auto texts = toast_texts();
      // all_of is true for an empty list, so the next check would say nothing if no toast had been
      // shown.
      EXPECT_FALSE(texts.empty());
      EXPECT_TRUE(std::ranges::all_of(texts, [](const auto& t) { return t == "Successfully loaded replay"; }));
    } else {
      EXPECT_TRUE(open.empty());
      EXPECT_TRUE(toast_texts().empty());
    }
  }
}

// The menu action is answered at once, without a frame in between: no load is started, and neither
// is an error shown.
TEST_F(ReplayResults, WithoutGameDataAChosenReplayIsDroppedQuietly) {
  app->state->krev_data.reset();
  app->handle_menu_action({state::palette::PaletteAction::OpenReplay{inside.string()}});
  EXPECT_TRUE(app->state->background_tasks.empty());
  EXPECT_TRUE(app->state->toasts->copy().empty());
}

// Without the statistics records, "set as session statistics" must not empty them.
TEST_F(ReplayResults, WithoutAPerGameRecordASessionStatsRequestIsRefusedAndKeepsTheStatistics) {
  services->session_stats.records = nullptr;
  {
    auto write = app->state->records->write();
    // One stored game is enough to notice a wipe: a replace that emptied the records before
    // finding it had nowhere to add would leave 0 here.
    app->state->records->value().session_stats.games.push_back(state::tabs::stats::PerGameStat{});
  }
  app->state->replace_session_stats = true;
  app->state->pending_session_stats_additions = std::vector<fs::path>{inside};
  gui.frame([&] { app->draw(); });
  // The request is taken even though it is refused. If it stayed set, each later frame would meet
  // it again.
  EXPECT_FALSE(app->state->pending_session_stats_additions);
  EXPECT_TRUE(app->state->background_tasks.empty());
  {
    auto read = app->state->records->read();
    EXPECT_EQ(app->state->records->value().session_stats.games.size(), 1U);
  }
  EXPECT_EQ(toast_texts(),
            std::vector<std::string>{std::string(quillhaven_i18n::text("ui.messages.feature_unavailable"))});
}

// What the replay list's "Set Session Stats" and "Add to Session Stats" entries ask, carried out by the
// program's own records: the replay loads for the statistics only and its game lands in the stored records.
TEST_F(ReplayResults, SetAndAddSessionStatsEndInTheRecordsGames) {
  ASSERT_NE(services->session_stats.records, nullptr) << "the program fills the records port";
  // A made-up older game with a name no sample has, so it is easy to tell whether it was kept or
  // replaced.
  state::tabs::stats::PerGameStat stale;
  stale.game_time = "01.01.2020 00:00:00";
  stale.ship_name = "Stale";
  {
    auto write = app->state->records->write();
    app->state->records->value().session_stats.games = {stale};
  }
  // Returns a copy made while the read lock is held, so the checks can use the games after the
  // lock is gone.
  auto games = [&] {
    auto read = app->state->records->read();
    return app->state->records->value().session_stats.games;
  };
  // The count of write accesses is compared after both rounds. It would differ if storing the
  // games took the settings' lock for writing.
  const auto settings_writes = app->state->settings->write_accesses();

  // Set runs first and swaps the stale game for the real one. Add then brings the same battle
  // again, which replaces its own record, so both rounds end with one game.
  for (const bool replace : {true, false}) {
    SCOPED_TRACE(replace ? "set" : "add");
    app->state->replace_session_stats = replace;
    app->state->pending_session_stats_additions = std::vector<fs::path>{inside};
    gui.frame([&] { app->draw(); });
    EXPECT_FALSE(app->state->pending_session_stats_additions);
    ASSERT_TRUE(frames_until([&] { return app->state->background_tasks.empty(); }));
    const auto now = games();
    ASSERT_EQ(now.size(), 1u) << "set: the stale game is gone; add: the same battle replaces its record";
    EXPECT_NE(now.front().ship_name, "Stale");
    EXPECT_NE(now.front().ship_id, 0u);
    // The key is worked out again from the stored time, so the two fields of a record cannot drift
    // apart unnoticed.
    EXPECT_EQ(now.front().sort_key, quillhaven_viewmodel::session_stats::game_time_sort_key(now.front().game_time));
    EXPECT_TRUE(app->state->replay_workspace.open_replays().empty()) << "loaded for the statistics only";
  }
  EXPECT_EQ(app->state->settings->write_accesses(), settings_writes) << "the records take their own lock";

  // Adding keeps the games there are.
  {
    auto write = app->state->records->write();
    app->state->records->value().session_stats.games.insert(app->state->records->value().session_stats.games.begin(),
                                                            stale);
  }
  app->state->replace_session_stats = false;
  app->state->pending_session_stats_additions = std::vector<fs::path>{inside};
  gui.frame([&] { app->draw(); });
  ASSERT_TRUE(frames_until([&] { return app->state->background_tasks.empty(); }));
  // The stale game put back above and the sample's own battle. Were the battle added a second time
  // instead of replacing its record, there would be 3.
  EXPECT_EQ(games().size(), 2u);
}

TEST_F(ReplayResults, EachLoadSourceCountsShowsAndToastsAsItsRuleSays) {
  CountingRecords records;
  services->session_stats.records = &records;
  services->session_stats.replays.session_stat = [](const task::replay_parser::Replay&) {
    return std::optional<state::tabs::stats::PerGameStat>(state::tabs::stats::PerGameStat{});
  };
  // The sample where it lies, outside the installation's replays folder; "inside" is the one in
  // that folder.
  const fs::path outside = qh_test_paths::sample_replays().at(0);
  struct Case {
    Source source;
    fs::path file;
    bool counted;
    bool shown;
    bool toast;
  };
  // Counting, showing and toasting are decided separately. A listing load of an inside file counts
  // and toasts but opens no tab, a manual open shows a tab but does not count, and
  // SessionStatsOnly counts without showing or saying anything.
  const Case cases[] = {
      {Source::FileListing, inside, true, false, true},        {Source::FileListing, outside, false, false, true},
      {Source::ManualOpen, inside, false, true, true},         {Source::AutoLoad, inside, true, true, true},
      {Source::AutoLoad, outside, false, true, true},          {Source::Reload, inside, true, true, true},
      {Source::SessionStatsOnly, outside, true, false, false}, {Source::SearchOpen, inside, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(state::task::debug_name(c.source)) + " " + c.file.string());
    records.games.clear();
    app->state->replay_workspace.close_all_tabs();
    app->state->toasts->with([](std::vector<state::tab_state::Toast>& toasts) { toasts.clear(); });
    auto replay = open(c.file);
    ASSERT_TRUE(replay);
    deliver(replay, c.source);
    EXPECT_EQ(records.games.size(), c.counted ? 1u : 0u);
    EXPECT_EQ(app->state->replay_workspace.open_replays().size(), c.shown ? 1u : 0u);
    EXPECT_EQ(toast_texts().size(), c.toast ? 1u : 0u);
    EXPECT_FALSE(app->info.error_message);
  }

  // A replay without a file never counts through the folder rule.
  auto pathless = open(inside);
  {
    std::unique_lock lock(pathless->lock);
    // AutoLoad of this same file counted in the table above. With the path gone, the folder rule
    // has nothing to compare and the game must be left out.
    pathless->path.reset();
  }
  records.games.clear();
  deliver(pathless, Source::AutoLoad);
  EXPECT_TRUE(records.games.empty());
}

// The steps build on each other. The same replay delivered twice keeps its one tab, a newer object
// for the same file takes that tab over, and a manual open then adds another, which makes two.
TEST_F(ReplayResults, AnAutomaticLoadOfAnOpenFileTakesOverItsTabAndAManualOneAddsATab) {
  auto replay = open(inside);
  state::workspaces::open_replay_in_active_workspace(*app->state, replay);
  deliver(replay, Source::Reload);
  deliver(replay, Source::AutoLoad);
  auto open_tabs = [&] { return app->state->replay_workspace.open_replays(); };
  ASSERT_EQ(open_tabs().size(), 1u);

  auto newer = open(inside);
  deliver(newer, Source::AutoLoad);
  ASSERT_EQ(open_tabs().size(), 1u);
  EXPECT_EQ(open_tabs().front(), newer);

  deliver(open(inside), Source::ManualOpen);
  EXPECT_EQ(open_tabs().size(), 2u);
}

// The jobs the networking thread would have received.
class RecordingJobs final : public state::tab_state::NetworkJobSender {
 public:
  // Notes the commit of each request for newer constants, or "none" if it names no commit, and
  // lets other kinds of job pass unrecorded. The job is destroyed on return, so nothing reaches
  // the network.
  std::unique_ptr<state::tab_state::NetworkJob> send(std::unique_ptr<state::tab_state::NetworkJob> job) override {
    if (auto* latest = dynamic_cast<data::versioned_constants::FetchLatestConstants*>(job.get())) {
      commits.push_back(latest->known_commit.value_or("none"));
    }
    return nullptr;
  }
  std::vector<std::string> commits;
};

TEST_F(ReplayResults, LoadsRecordTheTrackerRefreshTheListingAndAskForConstantsByLoadSource) {
  auto jobs = std::make_shared<RecordingJobs>();
  app->state->event_listener = jobs;
  {
    auto write = app->state->settings->write();
    app->state->settings->value().settings.constants_file_commit = "c0ffee";
  }
  auto& workspace = app->state->replay_workspace;
  // The checks below look into the listing, so it has to exist; each round empties it again.
  workspace.listing.emplace();
  const fs::path outside = qh_test_paths::sample_replays().at(0);
  struct Case {
    Source source;
    bool recorded;
    bool refreshed;
    bool asks;
  };
  // SessionStatsOnly is the reverse of most rows: it refreshes the listing but neither records
  // players nor asks for constants. AutoLoad is the only source that does all three.
  const Case cases[] = {
      {Source::FileListing, true, false, true},       {Source::ManualOpen, true, false, true},
      {Source::AutoLoad, true, true, true},           {Source::Reload, true, false, true},
      {Source::SessionStatsOnly, false, true, false}, {Source::SearchOpen, true, false, true},
  };
  for (const bool mismatch : {false, true}) {
    ASSERT_TRUE(services->constants);
    services->constants->constants.constants_mismatch = mismatch;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(state::task::debug_name(c.source)) + (mismatch ? " mismatched" : " fitting"));
      // A tracker of its own: the replays folder's watcher records into the one it started with.
      app->state->player_tracker = quillhaven_viewmodel::player_tracker::new_player_tracker();
      workspace.listing->clear();
      jobs->commits.clear();
      // Taken before the load, because the generation goes on counting from round to round; a
      // refresh must raise it by exactly one.
      const auto generation = workspace.listing_generation;
      auto replay = parsed(outside);
      ASSERT_TRUE(replay);
      deliver(replay, c.source);
      {
        std::shared_lock lock(app->state->player_tracker->lock);
        const auto& tracker = app->state->player_tracker->value;
        EXPECT_EQ(!tracker.tracked_players.empty(), c.recorded);
        EXPECT_EQ(tracker.revision > 0, c.recorded);
      }
      EXPECT_EQ(workspace.listing_generation, generation + (c.refreshed ? 1 : 0));
      ASSERT_EQ(workspace.listing->contains(outside), c.refreshed) << "stored even outside the replays folder";
      if (c.refreshed) {
        std::shared_lock lock(replay->lock);
        EXPECT_EQ(workspace.listing->at(outside)->header,
                  quillhaven_viewmodel::listing_row::replay_header_summary(replay->file.meta));
      }
      // Both conditions must hold. AutoLoad gives one request with "c0ffee" while the constants do
      // not fit and none while they do; SessionStatsOnly gives none either way.
      EXPECT_EQ(jobs->commits, (mismatch && c.asks ? std::vector<std::string>{"c0ffee"} : std::vector<std::string>{}))
          << "newer constants are asked for only while they do not fit";
    }
  }
}

}  // namespace
