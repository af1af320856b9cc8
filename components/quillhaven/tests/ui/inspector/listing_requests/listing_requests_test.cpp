/*
 * Checks how requests made in the replay listing turn into opened tabs, single renders and batch
 * renders. A request arrives either as an argument or as a value stored in UiMemory under a key
 * and a workspace id, and a handler takes it from there once and passes it on to the ports. The
 * ports of the Requests fixture write each call into a vector, and the tests compare those vectors
 * with the open replays, the background tasks and the toasts. Files are read, but no video is
 * rendered and no folder dialog opens.
 */
#include "quillhaven/ui/inspector/listing_requests/listing_requests.hpp"

#include "../listing/listing_fixture.hpp"

#include "quillhaven/state/replay_workspace/replay_workspace.hpp"
#include "quillhaven/state/ui_memory/ui_memory.hpp"
#include "quillhaven/task/replay_parser/replay.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven;
using namespace quillhaven::ui::inspector::listing_requests;
namespace fs = std::filesystem;
namespace keys = state::ui_memory::keys;
using Grouping = quillhaven_config::settings::ReplayGrouping;
using state::tab_state::Toast;

// Makes a new Replay object on each call, so comparing pointers tells a replay that was reused
// from one that was loaded again. A file that can't be read throws and fails the test.
SharedReplay sample_replay(const fs::path& path) {
  auto file = krev_replays::ReplayFile::from_file(path);
  if (!file) throw std::runtime_error(file.error().to_string());
  return std::make_shared<task::replay_parser::Replay>(std::move(*file), path, nullptr, nullptr);
}

std::vector<Toast> toasts(state::tab_state::TabState& state) {
  // The lambda returns by value, so the caller gets a copy and no reference to the list leaves
  // with().
  return state.toasts->with([](std::vector<Toast>& t) { return t; });
}

// A working state listing the sample replays with their game data loaded; the ports record what is asked.
class Requests : public ::testing::Test {
 protected:
  void SetUp() override { quillhaven_i18n::set_current_locale("en"); }

  // The callbacks capture the fixture and write into its members. A test that wants a port to be
  // absent changes its own copy of the returned set.
  ListingRequestPorts recording_ports() {
    ListingRequestPorts p;
    p.load_replay = [this](state::tab_state::TabState&,
                           const fs::path& path) -> std::expected<SharedReplay, std::string> {
      loads.push_back(path);
      return sample_replay(path);
    };
    p.parse_in_background = [this](const data::game_data::LoadedGameData&, SharedReplay replay) {
      parsed.push_back(std::move(replay));
      // An empty task is enough here: the tests count the entries in background_tasks and don't
      // wait for results.
      return state::task::BackgroundTask{};
    };
    p.open_in_new_tab = [this](state::replay_workspace::ReplayWorkspace& w, SharedReplay replay, const OpenRequest& r) {
      new_tabs.push_back(r);
      // Opens the tab for real after recording the request, so the tests can check the workspace
      // as well as the call.
      w.open_replay_tab(std::move(replay));
    };
    p.open_in_focused_tab = [this](state::replay_workspace::ReplayWorkspace& w, SharedReplay replay,
                                   const OpenRequest& r) {
      focused.push_back(r);
      // This port also adds a tab instead of replacing one, so the vectors new_tabs and focused,
      // not the number of tabs, tell which way a replay was opened.
      w.open_replay_tab(std::move(replay));
    };
    p.start_replay_video_export = [this](const fs::path& path, bool with, state::task::WorkspaceId ws) {
      renders.push_back({path, with, ws.value()});
    };
    p.pick_folder = [this](std::string title, std::function<void(const fs::path&)> chosen) {
      picker_titles.push_back(std::move(title));
      // Keeps the callback instead of answering at once, like a dialog that is still open. A test
      // chooses a folder by calling pending_pick later.
      pending_pick = std::move(chosen);
    };
    p.spawn_batch_video_export = [this](state::tab_state::TabState&, BatchRequest request, const fs::path& folder) {
      file_batches.emplace_back(request.replays, folder);
      return std::optional<state::task::BackgroundTask>(state::task::BackgroundTask{});
    };
    p.spawn_batch_video_clipboard = [this](state::tab_state::TabState&, BatchRequest request) {
      clipboard_batches.push_back(request.replays);
      return std::optional<state::task::BackgroundTask>(state::task::BackgroundTask{});
    };
    p.not_available = [this](std::string_view feature) { missing.emplace_back(feature); };
    return p;
  }

  // Leaves load_replay empty so that with_defaults fills in the program's own loader, while the
  // other ports still record.
  ListingRequestPorts recording_ports_without_loader() {
    auto p = recording_ports();
    p.load_replay = nullptr;
    return p;
  }

  // The workspace id is part of the slot's id, so the same key in two workspaces names two
  // separate requests.
  state::ui_memory::GuiId id(std::string_view key, std::uint64_t ws = 0) { return state::ui_memory::gui_id(ws, key); }

  std::unique_ptr<state::tab_state::TabState> state = qh_test::listing_state(Grouping::Date);
  // The tests use at(), so a sample set with fewer than three replays throws instead of reading
  // past the end.
  std::vector<fs::path> replays = qh_test_paths::sample_replays();
  state::ui_memory::UiMemory memory;
  std::vector<fs::path> loads;
  std::vector<SharedReplay> parsed;
  std::vector<OpenRequest> new_tabs;
  std::vector<OpenRequest> focused;
  struct Render {
    fs::path path;
    bool with_perspectives;
    std::uint64_t ws;
    // Lets whole vectors of renders be compared, which checks their number, order and fields in
    // one step.
    bool operator==(const Render&) const = default;
  };
  std::vector<Render> renders;
  std::vector<std::string> picker_titles;
  std::function<void(const fs::path&)> pending_pick;
  std::vector<std::pair<std::vector<state::listing::ReplayKey>, fs::path>> file_batches;
  std::vector<std::vector<state::listing::ReplayKey>> clipboard_batches;
  std::vector<std::string> missing;
};

TEST_F(Requests, NewTabWinsOverFocusedTabAndTheMenuRequestReplacesTheSlot) {
  const auto ports = recording_ports();
  // Three requests meet in one frame: this stored path, a focused-tab request for replay 0 and a
  // new-tab request for replay 2. The stored path wins over both, and it arrives with flag 0
  // because the slot holds a path and nothing more.
  memory.store(id(keys::OPEN_REPLAY_NEW_TAB), replays.at(1));
  handle_replay_action(*state, memory, state::task::WorkspaceId{0}, OpenRequest{replays.at(0), 4},
                       OpenRequest{replays.at(2), 5}, ports);
  EXPECT_EQ(new_tabs, (std::vector<OpenRequest>{{replays.at(1), 0}}));
  EXPECT_TRUE(focused.empty()) << "the focused-tab request of the same frame is dropped";
  EXPECT_EQ(loads, (std::vector<fs::path>{replays.at(1)}));
  ASSERT_EQ(state->replay_workspace.open_replays().size(), 1U);
  ASSERT_EQ(parsed.size(), 1U);
  // The parser must get the very object the tab shows, or its results would end up in a replay
  // nobody sees.
  EXPECT_EQ(parsed.front(), state->replay_workspace.open_replays().front());
  EXPECT_EQ(state->background_tasks.size(), 1U);

  // Taken once: the next frame has nothing to do.
  handle_replay_action(*state, memory, state::task::WorkspaceId{0}, std::nullopt, std::nullopt, ports);
  EXPECT_EQ(loads.size(), 1U);

  // A double click alone opens in the focused tab, with the entry's flag byte.
  handle_replay_action(*state, memory, state::task::WorkspaceId{0}, OpenRequest{replays.at(0), 4}, std::nullopt, ports);
  EXPECT_EQ(focused, (std::vector<OpenRequest>{{replays.at(0), 4}}));
}

// A replay that is already open is looked up in the workspace by its path. The second tab then
// shares the object of the first, and the replay goes to the parser once more.
TEST_F(Requests, AReplayShownInTheWorkspaceOpensAsTheSameReplayAndIsParsedAgain) {
  const auto ports = recording_ports();
  const auto shown = sample_replay(replays.at(0));
  state->replay_workspace.open_replay_tab(shown);
  memory.store(id(keys::OPEN_REPLAY_NEW_TAB), replays.at(0));
  handle_replay_action(*state, memory, state::task::WorkspaceId{0}, std::nullopt, std::nullopt, ports);
  EXPECT_TRUE(loads.empty()) << "the file is not read again";
  ASSERT_EQ(state->replay_workspace.open_replays().size(), 2U);
  EXPECT_EQ(state->replay_workspace.open_replays().back(), shown);
  EXPECT_EQ(parsed, (std::vector<SharedReplay>{shown}));

  // Without game data it still opens, but is not parsed.
  state->krev_data.reset();
  handle_replay_action(*state, memory, state::task::WorkspaceId{0}, OpenRequest{replays.at(0), 0}, std::nullopt, ports);
  EXPECT_EQ(focused.size(), 1U);
  EXPECT_EQ(parsed.size(), 1U);
}

// Both failures, a file that does not exist and game data that is not loaded, must end in one
// toast each, with no tab and no call to the focused-tab port.
TEST_F(Requests, AnUnreadableReplayGivesTheErrorToastAndNoTab) {
  const auto ports = with_defaults(recording_ports_without_loader());
  handle_replay_action(*state, memory, state::task::WorkspaceId{0}, OpenRequest{"/no/such/replay.krevreplay", 0},
                       std::nullopt, ports);
  EXPECT_TRUE(state->replay_workspace.open_replays().empty());
  EXPECT_TRUE(focused.empty());
  const auto shown = toasts(*state);
  ASSERT_EQ(shown.size(), 1U);
  EXPECT_EQ(shown.front().level, Toast::Level::Error);
  EXPECT_EQ(shown.front().text, "Failed to load replay");

  // Without game data the replay cannot be read at all.
  state->krev_data.reset();
  // The file exists this time and is not open in the workspace, so it would have to be read, which
  // takes game data. That is the difference from the test above, where the replay was already
  // open.
  handle_replay_action(*state, memory, state::task::WorkspaceId{0}, OpenRequest{replays.at(0), 0}, std::nullopt, ports);
  EXPECT_TRUE(state->replay_workspace.open_replays().empty());
  EXPECT_EQ(toasts(*state).size(), 2U);
}

TEST_F(Requests, TheProgramsLoaderReadsASampleReplayWithTheLoadedGameData) {
  const auto ports = with_defaults(recording_ports_without_loader());
  handle_replay_action(*state, memory, state::task::WorkspaceId{0}, OpenRequest{replays.at(0), 0}, std::nullopt, ports);
  ASSERT_EQ(state->replay_workspace.open_replays().size(), 1U);
  const auto opened = state->replay_workspace.open_replays().front();
  // The replay carries its own lock, and its fields are read under a shared hold.
  std::shared_lock lock(opened->lock);
  EXPECT_EQ(opened->path, replays.at(0));
  EXPECT_EQ(parsed.size(), 1U);
  EXPECT_TRUE(toasts(*state).empty());
}

TEST_F(Requests, ARequestForAClosedWorkspaceIsConsumedAndOpensNothing) {
  const auto ports = recording_ports();
  // The state has no workspace 7. The slot must be emptied all the same, or the request would stay
  // behind and be tried again each frame.
  memory.store(id(keys::OPEN_REPLAY_NEW_TAB, 7), replays.at(0));
  handle_replay_action(*state, memory, state::task::WorkspaceId{7}, std::nullopt, std::nullopt, ports);
  EXPECT_TRUE(new_tabs.empty());
  EXPECT_TRUE(parsed.empty());
  EXPECT_FALSE(memory.get<fs::path>(id(keys::OPEN_REPLAY_NEW_TAB, 7)));
  // Another workspace's request stays where it is.
  memory.store(id(keys::OPEN_REPLAY_NEW_TAB, 3), replays.at(0));
  handle_replay_action(*state, memory, state::task::WorkspaceId{0}, std::nullopt, std::nullopt, ports);
  EXPECT_TRUE(memory.get<fs::path>(id(keys::OPEN_REPLAY_NEW_TAB, 3)));
}

TEST_F(Requests, ASingleRenderTakesTheOtherRecordingsOfTheWorkspaceAlong) {
  const auto ports = recording_ports();
  memory.store(id(keys::CONTEXT_MENU_RENDER_REPLAY, 2), replays.at(0));
  take_render_request(*state, memory, state::task::WorkspaceId{2}, ports);
  // The second call finds the slot empty, so one stored request gives one render.
  take_render_request(*state, memory, state::task::WorkspaceId{2}, ports);
  // The true asks for the other perspectives too, and the workspace id is handed on as it came in.
  EXPECT_EQ(renders, (std::vector<Render>{{replays.at(0), true, 2}}));

  auto without = ports;
  // With no export port the request goes to not_available and is still removed from its slot, so
  // the notice does not come back on the next frame.
  without.start_replay_video_export = nullptr;
  memory.store(id(keys::CONTEXT_MENU_RENDER_REPLAY), replays.at(0));
  take_render_request(*state, memory, state::task::WorkspaceId{0}, without);
  EXPECT_EQ(missing.size(), 1U);
  EXPECT_FALSE(memory.get<fs::path>(id(keys::CONTEXT_MENU_RENDER_REPLAY)));
}

TEST_F(Requests, AFileBatchAsksForTheFolderFirstAndRendersEachReplayOnce) {
  const auto ports = recording_ports();
  // Replay 1 is selected twice. The batch keeps the first of each path in the order of selection,
  // so 1, 0, 1 becomes 1, 0, each with flag 0.
  const state::ui_memory::ReplayPathList selection = {replays.at(1), replays.at(0), replays.at(1)};
  memory.store(id(keys::BATCH_RENDER_REPLAYS), selection);
  memory.store(id(keys::BATCH_RENDER_CLIPBOARD), state::ui_memory::ReplayPathList{replays.at(2)});
  start_batch_render(*state, memory, state::task::WorkspaceId{0}, ports);
  EXPECT_EQ(picker_titles, (std::vector<std::string>{"Select output folder for rendered videos"}));
  EXPECT_TRUE(file_batches.empty()) << "nothing starts before a folder was chosen";
  EXPECT_TRUE(clipboard_batches.empty()) << "the clipboard batch waits for the next frame";

  ASSERT_TRUE(pending_pick);
  // Runs after start_batch_render has returned, so the callback has to hold the batch itself; the
  // slot it came from is already empty.
  pending_pick("/videos");
  ASSERT_EQ(file_batches.size(), 1U);
  EXPECT_EQ(file_batches.front().first,
            (std::vector<state::listing::ReplayKey>{{replays.at(1), 0}, {replays.at(0), 0}}));
  EXPECT_EQ(file_batches.front().second, fs::path("/videos"));
  EXPECT_EQ(state->background_tasks.size(), 1U);

  // The file slot is empty now, so this call reaches the clipboard batch. It needs no folder: the
  // picker count stays at 1 while a second task is added.
  start_batch_render(*state, memory, state::task::WorkspaceId{0}, ports);
  EXPECT_EQ(clipboard_batches, (std::vector<std::vector<state::listing::ReplayKey>>{{{replays.at(2), 0}}}));
  EXPECT_EQ(picker_titles.size(), 1U);
  EXPECT_EQ(state->background_tasks.size(), 2U);
}

TEST_F(Requests, WithoutGameDataABatchWarnsAfterTheFolderAndACancelDropsIt) {
  const auto ports = recording_ports();
  state->krev_data.reset();
  memory.store(id(keys::BATCH_RENDER_REPLAYS), state::ui_memory::ReplayPathList{replays.at(0)});
  // The missing game data is noticed only when the folder callback runs, so at this point there is
  // a picker but no toast.
  start_batch_render(*state, memory, state::task::WorkspaceId{0}, ports);
  ASSERT_EQ(picker_titles.size(), 1U) << "the folder is asked for first";
  EXPECT_TRUE(toasts(*state).empty());
  pending_pick("/videos");
  auto shown = toasts(*state);
  ASSERT_EQ(shown.size(), 1U);
  EXPECT_EQ(shown.front().level, Toast::Level::Warning);
  EXPECT_EQ(shown.front().text, "No renderable replays in selection");
  EXPECT_TRUE(file_batches.empty());

  // The clipboard batch warns at once; an empty list does too.
  memory.store(id(keys::BATCH_RENDER_CLIPBOARD), state::ui_memory::ReplayPathList{replays.at(0)});
  start_batch_render(*state, memory, state::task::WorkspaceId{0}, ports);
  EXPECT_EQ(toasts(*state).size(), 2U);
  EXPECT_TRUE(clipboard_batches.empty());

  // A cancelled picker never answers: the request is gone and nothing else happens.
  memory.store(id(keys::BATCH_RENDER_REPLAYS), state::ui_memory::ReplayPathList{replays.at(0)});
  start_batch_render(*state, memory, state::task::WorkspaceId{0}, ports);
  // Dropping the callback unanswered plays the cancelled dialog. The next call opens no third
  // picker, because the request left its slot when the dialog was opened.
  pending_pick = nullptr;
  start_batch_render(*state, memory, state::task::WorkspaceId{0}, ports);
  EXPECT_EQ(picker_titles.size(), 2U);
  EXPECT_EQ(toasts(*state).size(), 2U);
  EXPECT_TRUE(file_batches.empty());
}

// One call of after_listing serves both kinds of request: the stored render does not use up the
// open request passed in beside it.
TEST_F(Requests, AfterTheListingRendersRunBeforeTheOpenRequest) {
  const auto ports = recording_ports();
  memory.store(id(keys::CONTEXT_MENU_RENDER_REPLAY), replays.at(1));
  after_listing(*state, memory, state::task::WorkspaceId{0}, OpenRequest{replays.at(0), 0}, ports);
  EXPECT_EQ(renders.size(), 1U);
  EXPECT_EQ(focused, (std::vector<OpenRequest>{{replays.at(0), 0}}));
}

}  // namespace
