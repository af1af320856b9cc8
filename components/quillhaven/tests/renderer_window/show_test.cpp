/*
 * Draws renderer windows in headless ImGui frames and checks their titles, wake-up callback, frame
 * intake and closing. Local replays are opened with a start callback that keeps the command
 * receiver instead of playing anything, so a test can read what the window sends. State shared
 * between window and playback is set or read between frames, since showing the window is what
 * updates it.
 */
#include "quillhaven/renderer_window/show.hpp"

#include "quillhaven/i18n/translations.hpp"
#include "quillhaven/renderer_window/opener.hpp"

#include "../support/fake_gui.hpp"
#include "../support/headless_imgui.hpp"
#include "../support/imgui_windows.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace quillhaven::renderer_window {
namespace {

DrawCommands dots(std::size_t count) { return DrawCommands(count, DrawCommand(DrawCommand::TorpedoDot{})); }

class Showing : public ::testing::Test {
 protected:
  // The expected titles are the English texts.
  void SetUp() override { i18n::set_current_locale("en"); }
  std::shared_ptr<ReplayRendererWindow> local(std::string name) {
    LocalReplay replay;
    replay.replay_name = std::move(name);
    // Receivers are stored in the order the windows were opened, so index 0 belongs to a test's
    // first window.
    return open_replay_playback(std::move(replay), {}, {},
                                [this](PlaybackInputs inputs) { receivers.push_back(std::move(inputs.command_rx)); });
  }
  qh_test::HeadlessImGui imgui;
  std::shared_ptr<qh_test::FakeGui> gui = qh_test::make_fake_gui();
  std::vector<CommandReceiver> receivers;
};

TEST_F(Showing, EqualTitlesAreTwoWindowsAndHashesCannotMergeThem) {
  auto first = local("Same - Ocean");
  auto second = local("Same - Ocean");
  // ImGui takes a window's identity from "###" onwards, so a replay name holding that mark could
  // otherwise take over another window's identity.
  auto hashes = local("x###replay_renderer_1");
  imgui.frame([&] {
    for (auto& w : {first, second, hashes}) show_renderer_window(*w, gui);
  });
  const auto titles = qh_test::shown_window_titles();
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "Replay Renderer - Same - Ocean"), 2);
  EXPECT_EQ(titles.size(), 3U);
  EXPECT_EQ(window_label("a##b", 5), "a# #b###replay_renderer_5");
  // Without the added space the label would read "end####replay_renderer_5", and ImGui, which
  // hides everything from the first "##", would show only "end".
  EXPECT_EQ(window_label("end#", 5), "end# ###replay_renderer_5");
}

TEST_F(Showing, TheFirstShowLetsThePlaybackWakeTheGui) {
  auto window = local("A - Ocean");
  // The callback is absent until the window is first shown, as that is when the GUI is handed
  // over.
  EXPECT_FALSE(window->shared->copy().repaint_context);
  imgui.frame([&] { show_renderer_window(*window, gui); });
  auto repaint = window->shared->copy().repaint_context;
  ASSERT_TRUE(repaint);
  repaint();
  EXPECT_EQ(gui->take().size(), 1U);
}

TEST_F(Showing, ASessionWindowTakesTheNewestDeliveredFrameAndBecomesReady) {
  auto window = open_session_renderer({"Host - Ocean", {}, "0,13,5,0", nullptr}, {}, {}, nullptr);
  auto [sender, receiver] = util::bounded_channel<SessionFrame>(4);
  window->shared->with([&](RendererSharedState& s) {
    s.frame_rx = std::make_shared<util::BoundedReceiver<SessionFrame>>(std::move(receiver));
  });
  imgui.frame([&] { show_renderer_window(*window, gui); });
  // The channel is connected but still empty, so drawing must leave the window loading.
  EXPECT_TRUE(window->shared->copy().load_status.loading());

  auto commands = std::make_shared<const DrawCommands>(dots(2));
  // A false result means the frame was accepted. Both fit the capacity of 4 and wait together for
  // the next draw, which must skip clock 10 and keep clock 11.
  EXPECT_FALSE(sender.try_send(SessionFrame{commands, 3, 10.0F, 1, 100, 600.0F}));
  EXPECT_FALSE(sender.try_send(SessionFrame{commands, 3, 11.0F, 2, 100, 600.0F}));
  imgui.frame([&] { show_renderer_window(*window, gui); });
  const RendererSharedState shared = window->shared->copy();
  EXPECT_TRUE(shared.load_status.ready());
  ASSERT_TRUE(shared.frame.has_value());
  EXPECT_EQ(shared.frame->clock, 11.0F);
  EXPECT_EQ(shared.frame->commands.size(), 2U);
}

TEST_F(Showing, ClosingStopsThePlaybackAndHidesTheWindow) {
  auto window = local("A - Ocean");
  imgui.frame([&] { show_renderer_window(*window, gui); });
  // The window has to be drawn once before its close button has a position.
  ImGuiWindow* shown = qh_test::shown_window("Replay Renderer - A - Ocean");
  ASSERT_NE(shown, nullptr);
  const ImVec2 close = qh_test::close_button_centre(*shown);
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = close;
  // ImGui closes on release over the button that was pressed, so hover, press and release each get
  // their own frame.
  imgui.frame([&] { show_renderer_window(*window, gui); });
  io.MouseDown[0] = true;
  imgui.frame([&] { show_renderer_window(*window, gui); });
  io.MouseDown[0] = false;
  imgui.frame([&] { show_renderer_window(*window, gui); });
  EXPECT_FALSE(window->open->load());
  EXPECT_EQ(receivers.at(0).try_recv(), PlaybackCommand::stop());
  // One more frame is drawn because the window may still have appeared in the frame that handled
  // the click.
  imgui.frame([&] { show_renderer_window(*window, gui); });
  EXPECT_TRUE(qh_test::shown_window_titles().empty());
}

}  // namespace
}  // namespace quillhaven::renderer_window
