/*
 * Checks the callbacks that install_renderer_windows puts into the session steps and the collab
 * client: one opens a playing window for a prepared replay, the other a viewer for a joined
 * session. The fixture supplies services that count or record their calls, installs them into its
 * own steps and client, and the tests then call the installed callbacks and inspect the window and
 * the records. The last test does without the fixture because a callback must be in place before
 * installing.
 */
#include "quillhaven/collab/window_openers/install.hpp"

#include "quillhaven/app/clipboard/clipboard_handoff.hpp"
#include "quillhaven/util/threads/wakeup.hpp"

#include "../../support/fake_gui.hpp"
#include "../../support/headless_imgui.hpp"

#include <gtest/gtest.h>

namespace quillhaven::collab::window_openers {
namespace {

class Installing : public ::testing::Test {
 protected:
  void SetUp() override {
    RendererWindowServices services;
    // Nothing is played: the inputs are kept so that a test can see what a playback would have
    // been started with.
    services.start_playback = [this](replay::window::PlaybackInputs inputs) { started.push_back(std::move(inputs)); };
    services.session_assets = [this](const std::shared_ptr<data::game_data::SharedBuild>&, std::string_view map) {
      ++assets_asked;
      asked_map = std::string(map);
      return replay::window::SessionAssets{};
    };
    services.app_flag = app_flag;
    services.clipboard = clipboard;
    services.gui = [this] { return gui; };
    services.install_game_fonts = [this](std::shared_ptr<const replay::window::GameFonts>) { ++font_installs; };
    // Hands out a null uploader; the tests look at whether it was asked for.
    services.texture_uploader = [this] {
      ++uploader_asked;
      return std::shared_ptr<app::textures::TextureUploader>();
    };
    // A build that is present but must not be dereferenced. The aliasing constructor with an empty
    // owner gives a shared_ptr that is non-null yet owns nothing, so code testing for a current
    // build goes on, and session_assets above ignores the pointer.
    services.current_game_data = [] {
      static int token = 0;
      return std::shared_ptr<data::game_data::SharedBuild>(std::shared_ptr<int>(),
                                                           reinterpret_cast<data::game_data::SharedBuild*>(&token));
    };
    // The services capture this, so the installed callbacks are valid as long as the fixture is.
    // They sit in its own members steps and client, which keeps the two together.
    install_renderer_windows(steps, client, std::move(services));
  }
  // Each call makes a new Wakeup but passes the same suppressed flag, so a test can check that the
  // window holds that very flag.
  replay::session_steps::RendererHandles handles() {
    return {suppressed, nullptr, std::make_shared<util::threads::Wakeup>()};
  }
  replay::session_steps::SessionSteps steps;
  joined_session::CollabClientSteps client;
  std::vector<replay::window::PlaybackInputs> started;
  int assets_asked = 0;
  std::string asked_map;
  int font_installs = 0;
  int uploader_asked = 0;
  replay::window::Flag app_flag = replay::window::make_flag(false);
  replay::window::Flag suppressed = replay::window::make_flag(true);
  std::shared_ptr<qh_test::FakeGui> gui = qh_test::make_fake_gui();
  std::shared_ptr<app::clipboard::ClipboardHandoff> clipboard = std::make_shared<app::clipboard::ClipboardHandoff>();
};

TEST_F(Installing, TheInspectorsRenderActionOpensAPlayingWindowWithItsPerspectives) {
  ASSERT_TRUE(steps.renderer.open_playback);
  // Filled by position, so the order of these values has to follow the order of the fields in
  // PreparedReplay.
  auto prepared = std::make_shared<const window_openers::PreparedReplay>(window_openers::PreparedReplay{
      {'{', '}'}, {1, 2}, {'m', 'a', 'p'}, "Tester - Ocean", "2026-01-02_03-04-05", 600.0F, nullptr});
  std::vector<replay::session_steps::AlternatePerspective> others{{{'{', '}'}, {3}}};
  auto window = steps.renderer.open_playback(prepared, std::move(others), {}, handles(), false);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->title, "Replay Renderer - Tester - Ocean");
  EXPECT_TRUE(window->show);
  EXPECT_EQ(window->app_flag, app_flag);
  EXPECT_EQ(window->suppress_gpu_encoder_warning, suppressed);
  ASSERT_EQ(started.size(), 1U);
  ASSERT_EQ(started[0].merge_replays.size(), 1U);
  // The byte 3 was the second part of the alternate perspective above; finding it here shows that
  // the perspective reached the playback inputs.
  EXPECT_EQ(started[0].merge_replays[0].second, (replay::window::Bytes{3}));
  EXPECT_EQ(window->source->timestamp, "2026-01-02_03-04-05");
  EXPECT_EQ(window->clipboard, clipboard) << "its clipboard export hands the video to the GUI thread";
}

TEST_F(Installing, TheJoinedSessionOpensAViewerWithTheCurrentBuildsAssets) {
  ASSERT_TRUE(client.open_session_renderer);
  // The true is the debug flag, which the last check reads back from the window's shared state.
  joined_session::SessionRendererRequest request{"Host - Ocean", "0,13,5,0", {}, {}, true, handles(), "spaces/16_OCEAN"};
  auto window = client.open_session_renderer(std::move(request));
  ASSERT_TRUE(window);
  EXPECT_EQ(window->title, "Collab Viewer - Host - Ocean");
  EXPECT_TRUE(window->show);
  EXPECT_EQ(assets_asked, 1);
  EXPECT_EQ(asked_map, "spaces/16_OCEAN") << "the announced map, for its size";
  // A viewer shows what the session sends, so no replay playback may be started for it.
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(window->shared->copy().debug_mode);
}

TEST_F(Installing, AWindowsShowReachesTheProgramsFontsAndUploads) {
  qh_test::HeadlessImGui imgui;
  joined_session::SessionRendererRequest request{"Host - Ocean", "0,13,5,0", {}, {}, false, handles(), ""};
  auto window = client.open_session_renderer(std::move(request));
  ASSERT_TRUE(window && window->show);
  // Assets are placed by hand in the shared state, so that show finds them there without a load
  // having run.
  window->shared->with([](replay::window::RendererSharedState& s) { s.assets = replay::window::RendererAssets{}; });
  imgui.frame([&] { window->show(); });
  // The second frame matters for the font count: the fonts must be installed once, not on each
  // show.
  imgui.frame([&] { window->show(); });
  EXPECT_EQ(font_installs, 1);
  // A lower bound, since how often the uploader is asked for over two frames is not fixed here.
  EXPECT_GE(uploader_asked, 1);
  EXPECT_FALSE(gui->take().empty()) << "a loading window polls";
}

// Installing fills what is empty and leaves the rest: the viewer callback set beforehand still
// runs, while the empty playback callback gets filled.
TEST(InstallingOverExistingPorts, PortsAlreadyFilledAreKept) {
  replay::session_steps::SessionSteps steps;
  joined_session::CollabClientSteps client;
  int calls = 0;
  client.open_session_renderer = [&](joined_session::SessionRendererRequest) {
    ++calls;
    return std::shared_ptr<replay::window::ReplayRendererWindow>();
  };
  // The services are all empty, so open_playback is checked for presence below but not called.
  install_renderer_windows(steps, client, {});
  client.open_session_renderer({});
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(steps.renderer.open_playback);
}

}  // namespace
}  // namespace quillhaven::collab::window_openers
