#include "quillhaven/collab/window_openers/install.hpp"

#include "quillhaven/app/clipboard/clipboard_handoff.hpp"
#include "quillhaven/util/threads/wakeup.hpp"

#include "../../support/fake_gui.hpp"
#include "../../support/headless_imgui.hpp"

#include <gtest/gtest.h>

namespace quillhaven::renderer_window {
namespace {

class Installing : public ::testing::Test {
 protected:
  void SetUp() override {
    RendererWindowServices services;
    services.start_playback = [this](PlaybackInputs inputs) { started.push_back(std::move(inputs)); };
    services.session_assets = [this](const std::shared_ptr<game_data::SharedBuild>&) {
      ++assets_asked;
      return SessionAssets{};
    };
    services.app_flag = app_flag;
    services.clipboard = clipboard;
    services.gui = [this] { return gui; };
    services.install_game_fonts = [this](std::shared_ptr<const GameFonts>) { ++font_installs; };
    services.texture_uploader = [this] {
      ++uploader_asked;
      return std::shared_ptr<renderer_assets::TextureUploader>();
    };
    services.current_game_data = [] {
      static int token = 0;
      return std::shared_ptr<game_data::SharedBuild>(std::shared_ptr<int>(),
                                                     reinterpret_cast<game_data::SharedBuild*>(&token));
    };
    install_renderer_windows(steps, client, std::move(services));
  }
  session_steps::RendererHandles handles() { return {suppressed, nullptr, std::make_shared<util::Wakeup>()}; }
  session_steps::SessionSteps steps;
  collab_client::CollabClientSteps client;
  std::vector<PlaybackInputs> started;
  int assets_asked = 0;
  int font_installs = 0;
  int uploader_asked = 0;
  Flag app_flag = make_flag(false);
  Flag suppressed = make_flag(true);
  std::shared_ptr<qh_test::FakeGui> gui = qh_test::make_fake_gui();
  std::shared_ptr<clipboard_handoff::ClipboardHandoff> clipboard = std::make_shared<clipboard_handoff::ClipboardHandoff>();
};

TEST_F(Installing, TheInspectorsRenderActionOpensAPlayingWindowWithItsPerspectives) {
  ASSERT_TRUE(steps.renderer.open_playback);
  auto prepared = std::make_shared<const session_steps::PreparedReplay>(session_steps::PreparedReplay{
      {'{', '}'}, {1, 2}, {'m', 'a', 'p'}, "Tester - Ocean", "2026-01-02_03-04-05", 600.0F, nullptr});
  std::vector<session_steps::AlternatePerspective> others{{{'{', '}'}, {3}}};
  auto window = steps.renderer.open_playback(prepared, std::move(others), {}, handles(), false);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->title, "Replay Renderer - Tester - Ocean");
  EXPECT_TRUE(window->show);
  EXPECT_EQ(window->app_flag, app_flag);
  EXPECT_EQ(window->suppress_gpu_encoder_warning, suppressed);
  ASSERT_EQ(started.size(), 1U);
  ASSERT_EQ(started[0].merge_replays.size(), 1U);
  EXPECT_EQ(started[0].merge_replays[0].second, (Bytes{3}));
  EXPECT_EQ(window->source->timestamp, "2026-01-02_03-04-05");
  EXPECT_EQ(window->clipboard, clipboard) << "its clipboard export hands the video to the GUI thread";
}

TEST_F(Installing, TheJoinedSessionOpensAViewerWithTheCurrentBuildsAssets) {
  ASSERT_TRUE(client.open_session_renderer);
  collab_client::SessionRendererRequest request{"Host - Ocean", "0,13,5,0", {}, {}, true, handles()};
  auto window = client.open_session_renderer(std::move(request));
  ASSERT_TRUE(window);
  EXPECT_EQ(window->title, "Collab Viewer - Host - Ocean");
  EXPECT_TRUE(window->show);
  EXPECT_EQ(assets_asked, 1);
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(window->shared->copy().debug_mode);
}

TEST_F(Installing, AWindowsShowReachesTheProgramsFontsAndUploads) {
  qh_test::HeadlessImGui imgui;
  collab_client::SessionRendererRequest request{"Host - Ocean", "0,13,5,0", {}, {}, false, handles()};
  auto window = client.open_session_renderer(std::move(request));
  ASSERT_TRUE(window && window->show);
  window->shared->with([](RendererSharedState& s) { s.assets = RendererAssets{}; });
  imgui.frame([&] { window->show(); });
  imgui.frame([&] { window->show(); });
  EXPECT_EQ(font_installs, 1);
  EXPECT_GE(uploader_asked, 1);
  EXPECT_FALSE(gui->take().empty()) << "a loading window polls";
}

TEST(InstallingOverExistingPorts, PortsAlreadyFilledAreKept) {
  session_steps::SessionSteps steps;
  collab_client::CollabClientSteps client;
  int calls = 0;
  client.open_session_renderer = [&](collab_client::SessionRendererRequest) {
    ++calls;
    return std::shared_ptr<ReplayRendererWindow>();
  };
  install_renderer_windows(steps, client, {});
  client.open_session_renderer({});
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(steps.renderer.open_playback);
}

}  // namespace
}  // namespace quillhaven::renderer_window
