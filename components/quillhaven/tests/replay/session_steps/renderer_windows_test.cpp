// Renderer windows and the hosted session, and opening a replay in a renderer window.
#include "fakes.hpp"
#include "quillhaven/replay/session_steps/install.hpp"
#include "quillhaven/task/replay_parser/replay.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "qh_test_log/capture.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <latch>
#include <thread>

namespace quillhaven::collab::window_openers {
// Drives run_renderer_windows frame by frame over fake windows and a fake session, then reads what
// reached the session's channels, the window list and the settings. The RendererWindows fixture
// holds the tab state, the steps and a draw counter; OpenRenderer adds callbacks that record what
// open_replay_renderer asked for and opened. The WorkspacePerspectives tests use real workspaces
// and replays instead, the last one through install_session_steps. PreparedReplay gets a body with
// just the path, so that a fake can prepare one and the fake opener can read the path back.
struct PreparedReplay {
  std::string path;
};
}  // namespace quillhaven::collab::window_openers

namespace {

using namespace quillhaven;
using namespace session_fakes;
using quillhaven::collab::window_openers::PreparedReplay;

// Decodes with libpng's simplified reader, apart from our writer's code.
std::optional<MapImage> decode_png(const std::vector<std::uint8_t>& bytes) {
  // libpng wants the structure zeroed and its version set before the first read call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  // The format is chosen after the header is read and before the buffer is sized, because
  // PNG_IMAGE_SIZE depends on it: a 3 by 2 picture in RGBA takes 24 bytes.
  image.format = PNG_FORMAT_RGBA;
  MapImage out{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  // A row stride of 0 means tightly packed rows, the layout that checker_image produces, so the
  // two pixel vectors can be compared directly.
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) return std::nullopt;
  return out;
}

// GoogleTest builds a new fixture for each test, so windows, draw count and settings never carry
// over from one test to another.
class RendererWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    quillhaven_i18n::set_current_locale("en");
    // Tests pass this same state to make_fake_session, so the handle and the steps refer to one
    // session state.
    steps.session_state = session_state;
  }
  // Applies the optional setup to the window's shared part before listing the window, so the first
  // frame already sees it. The returned pointer is the listed object itself, which lets a test
  // change or inspect the window between frames.
  std::shared_ptr<RendererWindow> add(std::string title, const std::function<void(RendererShared&)>& set = {}) {
    auto window = fake_renderer_window(std::move(title), &draws);
    if (set) window->shared->with(set);
    steps.renderer_windows->with([&](auto& w) { w.push_back(window); });
    return window;
  }
  std::size_t window_count() const {
    return steps.renderer_windows->with([](auto& w) { return w.size(); });
  }
  void frame() { run_renderer_windows(*state, steps); }

  // Windows made by add keep this counter's address in their show callback. It is declared before
  // the steps and so destroyed after them.
  int draws = 0;
  std::unique_ptr<quillhaven::state::tab_state::TabState> state = quillhaven::state::tab_state::TabState::create(
      [] { return std::make_shared<quillhaven::state::tab_state::HullforgeClient>(); });
  std::shared_ptr<SessionState> session_state = std::make_shared<SessionState>();
  SessionSteps steps;
};

// Numbering starts at the state's next id, here 7, and follows the list: the three windows get 7,
// 8 and 9, and 10 is left for the next one. The windows differ in what they offer, which covers
// each source of a display name and both a usable and an unusable map image.
TEST_F(RendererWindows, HostingWiresWindowsInListOrderAndAnnouncesEachReplayOnce) {
  state->next_session_replay_id = 7;
  auto first = add("Replay Renderer - Bay of Gulls", [](RendererShared& s) {
    s.load_status = ::quillhaven::replay::window::RendererLoadStatus::make_ready();
    s.frame = ::quillhaven::replay::window::RendererFrame{{}, 0, 0, 0, 12.5F, 1200.0F};
    s.announcement.map_image = checker_image(3, 2);
    // The announced name comes from the last part of this id, without its number and with spaces
    // for underscores: "NE north bay". It wins over the window's title.
    s.announcement.map_id = "spaces/17_NE_north_bay";
    s.replay_name = "20241217_bay.krevreplay";
  });
  auto second = add("My own title", [](RendererShared& s) {
    s.load_status = ::quillhaven::replay::window::RendererLoadStatus::make_ready();
  });
  auto third = add("Replay Renderer - x", [](RendererShared& s) {
    s.announcement.display_name = "Shown name";
    s.load_status = ::quillhaven::replay::window::RendererLoadStatus::make_ready();
    // Four by four pixels need 64 bytes and this buffer has 63. The replay must still be
    // announced, only without a picture.
    s.announcement.map_image = MapImage{4, 4, std::vector<std::uint8_t>(4 * 4 * 4 - 1)};
  });
  auto session = make_fake_session(session_state);
  steps.hosted_session = session->handle;
  qh_test::LogCapture log{{"quillhaven::app"}};
  frame();

  EXPECT_EQ(first->shared->copy().session_replay_id, 7u);
  EXPECT_EQ(second->shared->copy().session_replay_id, 8u);
  EXPECT_EQ(third->shared->copy().session_replay_id, 9u);
  EXPECT_EQ(state->next_session_replay_id, 10u);
  // all_frames drains the channel into session->frames, so it has to run before the direct reads
  // of that vector below.
  ASSERT_EQ(session->all_frames().size(), 1u) << "only the window with a frame sends one";
  EXPECT_EQ(session->frames[0].replay_id, 7u);
  EXPECT_EQ(session->frames[0].clock, 12.5F);
  // Comparing the whole list also shows that the two windows without a frame logged no such
  // message.
  EXPECT_EQ(log.messages(),
            std::vector<std::string>{"Auto-wire: first frame already available, broadcasting (replay_id=7)"});

  const auto opened = session->commands_of<command::OpenReplay>();
  // Stops the test here on a wrong count, because the checks below index up to element 2.
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[0].replay.replay_id, 7u);
  EXPECT_EQ(opened[2].replay.replay_id, 9u);
  EXPECT_EQ(opened[0].replay.display_name, "NE north bay") << "the map's name";
  EXPECT_EQ(opened[1].replay.display_name, "My own title") << "no map: the window's title";
  EXPECT_EQ(opened[2].replay.display_name, "Shown name");
  EXPECT_EQ(opened[0].replay.map_name, "spaces/17_NE_north_bay");
  EXPECT_EQ(opened[0].replay.replay_name, "20241217_bay.krevreplay");
  // The image is compared after decoding, so the test depends on the pixels and not on how the PNG
  // was compressed.
  const auto decoded = decode_png(opened[0].replay.map_image_png);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 3u);
  EXPECT_EQ(decoded->height, 2u);
  EXPECT_EQ(decoded->rgba, checker_image(3, 2).rgba);
  EXPECT_TRUE(opened[1].replay.map_image_png.empty());
  EXPECT_TRUE(opened[2].replay.map_image_png.empty()) << "a pixel buffer one byte short";
}

TEST(MapPng, SizesWhoseByteCountWouldWrapGiveNoImage) {
  // 2^31 times 2^31 times 4 is 2^64, which wraps to 0 in 64 bits. A plain size check would then
  // find the 64 bytes given here to be enough.
  EXPECT_TRUE(encode_map_png(MapImage{0x80000000U, 0x80000000U, std::vector<std::uint8_t>(64)}).empty());
  EXPECT_TRUE(encode_map_png(MapImage{0, 5, {}}).empty());
  EXPECT_FALSE(encode_map_png(checker_image(1, 1)).empty());
}

// Runs two frames with the same hosted session: the first announces the replay, and the second may
// only draw the window again.
TEST_F(RendererWindows, AnnouncedReplaysAreNotAnnouncedAgain) {
  add("a", [](RendererShared& s) { s.load_status = ::quillhaven::replay::window::RendererLoadStatus::make_ready(); });
  auto session = make_fake_session(session_state);
  steps.hosted_session = session->handle;
  frame();

  frame();
  EXPECT_EQ(session->commands_of<command::OpenReplay>().size(), 1u);
  // Counts commands of every kind, drained by the call above, so a repeated announcement under
  // another command would show too.
  EXPECT_EQ(session->commands.size(), 1u);
  EXPECT_TRUE(session->frames.empty());
  // One window drawn in two frames.
  EXPECT_EQ(draws, 2);
}

// Wiring and announcing are separate steps: the id is assigned in the first frame, but nothing is
// sent until the load status is ready. The replay is then announced under the id it already has.
TEST_F(RendererWindows, AWindowWithoutAReplayIsWiredButAnnouncedOnlyOnceLoaded) {
  auto window = add("Replay Renderer - later");
  auto session = make_fake_session(session_state);
  steps.hosted_session = session->handle;
  frame();
  EXPECT_TRUE(window->shared->copy().session_replay_id);
  // Sums commands, frames and actions, so it rules out traffic on all three channels.
  EXPECT_EQ(session->sent(), 0u);
  window->shared->with(
      [](RendererShared& s) { s.load_status = ::quillhaven::replay::window::RendererLoadStatus::make_ready(); });
  frame();
  ASSERT_EQ(session->commands_of<command::OpenReplay>().size(), 1u);
  // Without a map or a display name the title is used, less its "Replay Renderer - " prefix.
  EXPECT_EQ(session->commands_of<command::OpenReplay>()[0].replay.display_name, "later");
}

// Both windows are wired and announced in the first frame. Closing one then has to send a single
// CloseReplay with that window's id, drop its header sender and take it off the list.
TEST_F(RendererWindows, ClosingAWiredWindowWhileHostingSendsReplayClosedOnceAndRemovesIt) {
  auto keep = add(
      "a", [](RendererShared& s) { s.load_status = ::quillhaven::replay::window::RendererLoadStatus::make_ready(); });
  auto close = add(
      "b", [](RendererShared& s) { s.load_status = ::quillhaven::replay::window::RendererLoadStatus::make_ready(); });
  auto session = make_fake_session(session_state);
  steps.hosted_session = session->handle;
  frame();
  close->open->store(false);
  frame();
  // An extra frame after the removal, which would reveal a second CloseReplay.
  frame();
  const auto closed = session->commands_of<command::CloseReplay>();
  ASSERT_EQ(closed.size(), 1u);
  // The id is still readable in the shared part after the close, and the test's own pointer keeps
  // the removed window alive.
  EXPECT_EQ(closed[0].replay_id, *close->shared->copy().session_replay_id);
  EXPECT_FALSE(close->shared->copy().session_header_tx);
  ASSERT_EQ(window_count(), 1u);
  EXPECT_EQ(steps.renderer_windows->copy()[0], keep);
}

// The window with a session id stays listed while the joined session exists, though closed, and
// goes in the first frame after the session is reset. The local window has no id and is removed at
// once. Both were closed before the first frame, so the draw count stays 0.
TEST_F(RendererWindows, AWiredWindowClosedWhileJoinedStaysUndrawnUntilTheSessionIsGone) {
  auto window = add("w", [](RendererShared& s) { s.session_replay_id = 3; });
  auto local = add("local");
  // Only the handle is kept beyond this statement, since this test reads nothing from the
  // session's channels.
  steps.joined_session = make_fake_session(session_state)->handle;
  window->open->store(false);
  local->open->store(false);
  frame();
  EXPECT_EQ(window_count(), 1u);
  EXPECT_EQ(draws, 0);
  steps.joined_session.reset();
  frame();
  EXPECT_EQ(window_count(), 0u);
}

TEST_F(RendererWindows, ClosedWhileDrawnViewersGoAtOnceAndRendererWindowsNextFrame) {
  PlaintextViewer viewer;
  // The viewer is copied into the list, but the copy shares this flag, so closing through it
  // reaches the listed viewer.
  viewer.show = [open = viewer.open] { open->store(false); };
  steps.plaintext_viewers->with([&](auto& v) { v.push_back(viewer); });
  auto window = add("r");
  // Captures the flag and not the window: a window whose own callback held a shared pointer to it
  // would never be freed.
  window->show = [open = window->open] { open->store(false); };
  frame();
  EXPECT_TRUE(steps.plaintext_viewers->copy().empty());
  // The window closed itself while being drawn, after this frame's check for closed windows, so it
  // is removed only by the next frame.
  EXPECT_EQ(window_count(), 1u);
  frame();
  EXPECT_EQ(window_count(), 0u);
}

// Choices travel from the window to the steps and settings within one frame. The write counter is
// the real subject: it rises by 2 for the two choices and must then stay put, as an idle frame
// must not count as a change to the settings.
TEST_F(RendererWindows, ChoicesMadeInAWindowReachTheSettings) {
  auto window = add("r");
  quillhaven::state::render_options::SavedRenderOptions changed;
  changed.show_chat = true;
  window->pending_render_options->with([&](auto& p) { p = changed; });
  window->suppress_gpu_encoder_warning->store(true);
  const std::uint64_t before = state->settings->write_accesses();
  frame();
  EXPECT_EQ(steps.render_options, changed);
  // The pending choice is emptied once taken, so the next frame has nothing to apply again.
  EXPECT_FALSE(window->pending_render_options->copy());
  EXPECT_TRUE(state->settings->value().settings.suppress_gpu_encoder_warning);
  EXPECT_EQ(state->settings->write_accesses(), before + 2);
  frame();
  EXPECT_EQ(state->settings->write_accesses(), before + 2) << "nothing changed, nothing written";
}

// Opening a replay: the renderer's side is faked; the game data only has to be there.
class OpenRenderer : public RendererWindows {
 protected:
  // Runs the base setup first, then fills in what opening needs: game data that is merely present,
  // and fakes for preparing a replay, finding perspectives and opening playback.
  void SetUp() override {
    RendererWindows::SetUp();
    // The registry's type is the game data session's; only its presence counts here.
    state->krev_data = std::shared_ptr<quillhaven::data::game_data::GameDataRegistry>(
        registry_owner, reinterpret_cast<quillhaven::data::game_data::GameDataRegistry*>(registry_owner.get()));
    // Differs from a plain false, so the opener below can tell that the setting was passed on.
    state->settings->value().settings.debug_mode = true;
    steps.renderer.prepare_replay = [](const std::string& path) -> std::shared_ptr<const PreparedReplay> {
      // A null result stands for a replay that can't be read.
      if (path.ends_with("bad.krevreplay")) return nullptr;
      return std::make_shared<PreparedReplay>(PreparedReplay{path});
    };
    steps.renderer.alternate_perspectives = [this](const std::string& path,
                                                   quillhaven::state::task::WorkspaceId workspace) {
      asked.emplace_back(path, workspace.value());
      // Only workspace 2 has perspectives, two of them, so the recorded counts tell which requests
      // reached it.
      return workspace.value() == 2 ? std::vector<AlternatePerspective>{{{1}, {2}}, {{3}, {4}}}
                                    : std::vector<AlternatePerspective>{};
    };
    // The checks in here run for each window opened: the handles must be the tab state's own
    // objects, not copies, and the options must equal those of the steps.
    steps.renderer.open_playback = [this](const std::shared_ptr<const PreparedReplay>& replay,
                                          std::vector<AlternatePerspective> perspectives,
                                          const quillhaven::state::render_options::SavedRenderOptions& options,
                                          const RendererHandles& handles, bool debug_mode) {
      EXPECT_EQ(handles.gpu_encoder_warning_suppressed, state->gpu_encoder_warning_suppressed);
      EXPECT_EQ(handles.save_wakeup, state->save_wakeup);
      EXPECT_TRUE(debug_mode);
      EXPECT_EQ(options, steps.render_options);
      opened.push_back({replay->path, perspectives.size()});
      return fake_renderer_window(replay->path);
    };
  }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const auto& window : steps.renderer_windows->copy()) out.push_back(window->title);
    return out;
  }
  // Keeps krev_data non-null through the aliasing constructor: the pointer has the registry's
  // type, but ownership is of this int. Releasing it frees an int, and the pointer must not be
  // dereferenced.
  std::shared_ptr<int> registry_owner = std::make_shared<int>(0);
  std::vector<std::pair<std::string, std::uint64_t>> asked;
  std::vector<std::pair<std::string, std::size_t>> opened;
};

// The same path opened twice gives two windows. The first request finds two perspectives in
// workspace 2; the second passes false and gets none without asking; the third asks workspace 99,
// which has none, and still opens.
TEST_F(OpenRenderer, OpensOneWindowPerRequestWithTheWorkspacesPerspectives) {
  EXPECT_TRUE(open_replay_renderer(*state, steps, "/r/a.krevreplay", true, quillhaven::state::task::WorkspaceId{2}));
  EXPECT_TRUE(open_replay_renderer(*state, steps, "/r/a.krevreplay", false, quillhaven::state::task::WorkspaceId{2}));
  EXPECT_TRUE(open_replay_renderer(*state, steps, "/r/b.krevreplay", true, quillhaven::state::task::WorkspaceId{99}));
  EXPECT_EQ(titles(), (std::vector<std::string>{"/r/a.krevreplay", "/r/a.krevreplay", "/r/b.krevreplay"}));
  EXPECT_EQ(opened, (std::vector<std::pair<std::string, std::size_t>>{
                        {"/r/a.krevreplay", 2}, {"/r/a.krevreplay", 0}, {"/r/b.krevreplay", 0}}));
  EXPECT_EQ(asked.size(), 2u) << "a request from outside a workspace asks no workspace";
}

// Each request lacks one thing only, so its failure has a single cause. That is why the game data
// is put back before the opener is taken away.
TEST_F(OpenRenderer, FailsWithoutGameDataAnUnreadableReplayOrARenderer) {
  EXPECT_FALSE(open_replay_renderer(*state, steps, "/r/bad.krevreplay", true, quillhaven::state::task::WorkspaceId{0}));
  auto krev_data = std::exchange(state->krev_data, nullptr);
  EXPECT_FALSE(open_replay_renderer(*state, steps, "/r/a.krevreplay", false, quillhaven::state::task::WorkspaceId{0}));
  state->krev_data = krev_data;
  steps.renderer.open_playback = nullptr;
  EXPECT_FALSE(open_replay_renderer(*state, steps, "/r/a.krevreplay", false, quillhaven::state::task::WorkspaceId{0}));
  EXPECT_EQ(window_count(), 0u);
  EXPECT_TRUE(opened.empty());
}

// A replay open in a workspace tab, with the recordings merged into it: metadata "m<n>", packets {n}.
std::shared_ptr<quillhaven::task::replay_parser::Replay> open_in(
    quillhaven::state::replay_workspace::ReplayWorkspace& workspace, const std::string& path,
    const std::vector<std::uint8_t>& merged) {
  // For n = 2 this gives metadata "m2" and packets {2, 2}, so a result shows which recording it
  // came from. The replay's own recording is number 0, and "m0" must not turn up among the
  // perspectives.
  const auto recording = [](std::uint8_t n) {
    krev_replays::ReplayFile file;
    file.raw_meta = "m" + std::to_string(n);
    file.packet_data = {n, n};
    return file;
  };
  auto replay = std::make_shared<quillhaven::task::replay_parser::Replay>(recording(0), std::filesystem::path(path),
                                                                          nullptr, nullptr);
  for (const std::uint8_t n : merged) replay->alt_perspectives.push_back(recording(n));
  workspace.open_replay_tab(replay);
  // Returned so that a test can hold the replay's lock while it is open in the tab.
  return replay;
}

std::vector<std::string> metadata_of(const std::vector<AlternatePerspective>& perspectives) {
  std::vector<std::string> out;
  for (const auto& p : perspectives) {
    out.emplace_back(p.metadata.begin(), p.metadata.end());
    // Every recording used in these tests has two packet bytes. EXPECT is needed because ASSERT
    // can't be used in a function that returns a value.
    EXPECT_EQ(p.packets.size(), 2U);
  }
  return out;
}

TEST(WorkspacePerspectives, AreTheMergedRecordingsOfTheReplayOpenInThatWorkspace) {
  auto state = quillhaven::state::tab_state::TabState::create(
      [] { return std::make_shared<quillhaven::state::tab_state::HullforgeClient>(); });
  // Opened first, so a lookup that took the first tab without comparing paths would return "m9".
  open_in(state->replay_workspace, "/r/other.krevreplay", {9});
  open_in(state->replay_workspace, "/r/a.krevreplay", {1, 2});
  // Indexing the map creates workspace 3. Workspace 0 is the state's own replay_workspace, as the
  // cases below show.
  open_in(state->workspaces[quillhaven::state::task::WorkspaceId{3}], "/r/b.krevreplay", {3});
  const struct {
    const char* path;
    std::uint64_t workspace;
    std::vector<std::string> expected;
  } cases[] = {
      {"/r/a.krevreplay", 0, {"m1", "m2"}},  // the first tab of that file
      {"/r/b.krevreplay", 3, {"m3"}},        // another workspace
      {"/r/a.krevreplay", 3, {}},            // open in another workspace only
      {"/r/b.krevreplay", 9, {}},            // no such workspace
      {"/r/c.krevreplay", 0, {}},            // not open
  };
  for (const auto& c : cases) {
    // Names the failing case, since all of them share one check.
    SCOPED_TRACE(std::string(c.path) + " in " + std::to_string(c.workspace));
    EXPECT_EQ(metadata_of(
                  workspace_alternate_perspectives(*state, c.path, quillhaven::state::task::WorkspaceId{c.workspace})),
              c.expected);
  }
  const auto packets =
      workspace_alternate_perspectives(*state, "/r/a.krevreplay", quillhaven::state::task::WorkspaceId{0});
  ASSERT_EQ(packets.size(), 2U);
  // Metadata and packets must come from the same recording, in merge order: index 1 is the
  // recording numbered 2.
  EXPECT_EQ(packets[1].packets, (std::vector<std::uint8_t>{2, 2}));
}

// A replay that a parse holds is not waited for: the window opens without its other perspectives, and
// another busy replay of the workspace does not keep them from the one asked for.
TEST(WorkspacePerspectives, AReplayAParseHoldsGivesNoneAtOnce) {
  auto state = quillhaven::state::tab_state::TabState::create(
      [] { return std::make_shared<quillhaven::state::tab_state::HullforgeClient>(); });
  auto replay = open_in(state->replay_workspace, "/r/a.krevreplay", {1});
  open_in(state->replay_workspace, "/r/b.krevreplay", {2, 3});
  // The first latch tells the test that the lock is taken, the second tells the thread to let go.
  // Without the first, the query could run before the lock is held and prove nothing.
  std::latch held(1);
  std::latch release(1);
  std::thread parse([&] {
    std::unique_lock lock(replay->lock);
    held.count_down();
    release.wait();
  });
  held.wait();
  // The lock is released only further down, so a lookup that waited for it would hang here. The
  // checks before the join are EXPECT, because returning early would destroy a running thread and
  // end the program.
  EXPECT_TRUE(
      workspace_alternate_perspectives(*state, "/r/a.krevreplay", quillhaven::state::task::WorkspaceId{0}).empty());
  EXPECT_EQ(workspace_alternate_perspectives(*state, "/r/b.krevreplay", quillhaven::state::task::WorkspaceId{0}).size(),
            2U);
  release.count_down();
  // The thread gives up the lock before it ends, so after the join the replay is certainly free
  // and its one perspective is found again.
  parse.join();
  EXPECT_EQ(workspace_alternate_perspectives(*state, "/r/a.krevreplay", quillhaven::state::task::WorkspaceId{0}).size(),
            1U);
}

// The program's steps find the perspectives themselves: a window opened from a workspace receives what is
// merged into the replay there, one opened from elsewhere none, and a caller that brings them is not asked.
TEST(WorkspacePerspectives, TheInstalledStepsHandThemToTheWindow) {
  quillhaven_i18n::set_current_locale("en");
  quillhaven::app::shell::App app(quillhaven::state::tab_state::TabState::create(
      [] { return std::make_shared<quillhaven::state::tab_state::HullforgeClient>(); }));
  auto registry_owner = std::make_shared<int>(0);
  // Only the game data's presence counts here.
  app.state->krev_data = std::shared_ptr<quillhaven::data::game_data::GameDataRegistry>(
      registry_owner, reinterpret_cast<quillhaven::data::game_data::GameDataRegistry*>(registry_owner.get()));
  auto steps = std::make_shared<SessionSteps>();
  install_session_steps(app, steps);
  ASSERT_TRUE(steps->renderer.alternate_perspectives);
  // Set after the installation, so these two fakes are the ones in use while the perspective
  // lookup stays the installed one.
  steps->renderer.prepare_replay = [](const std::string& path) {
    return std::make_shared<const PreparedReplay>(PreparedReplay{path});
  };
  std::vector<std::vector<std::string>> received;
  steps->renderer.open_playback =
      [&](const std::shared_ptr<const PreparedReplay>& replay, std::vector<AlternatePerspective> perspectives,
          const quillhaven::state::render_options::SavedRenderOptions&, const RendererHandles&, bool) {
        // Adds one entry per window opened, in order, and an empty one when no perspectives were
        // handed over.
        received.push_back(metadata_of(perspectives));
        return fake_renderer_window(replay->path);
      };
  open_in(app.state->replay_workspace, "/r/a.krevreplay", {1, 2});

  EXPECT_TRUE(
      open_replay_renderer(*app.state, *steps, "/r/a.krevreplay", true, quillhaven::state::task::WorkspaceId{0}));
  EXPECT_TRUE(
      open_replay_renderer(*app.state, *steps, "/r/a.krevreplay", false, quillhaven::state::task::WorkspaceId{0}));
  // Its metadata "x" matches no merged recording, so the result shows whether the caller's
  // perspectives were used or replaced by the workspace's "m1" and "m2".
  AlternatePerspective brought{{'x'}, {7, 7}};
  EXPECT_TRUE(open_replay_renderer(*app.state, *steps, "/r/a.krevreplay", std::vector{brought}));
  EXPECT_EQ(received, (std::vector<std::vector<std::string>>{{"m1", "m2"}, {}, {"x"}}));
}

}  // namespace
