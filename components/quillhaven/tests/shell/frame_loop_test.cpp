// The frame loop in a real window (under Xvfb in CTest): frames are drawn only when something asks.

#include "quillhaven/shell/app.hpp"
#include "quillhaven/shell/screenshot.hpp"
#include "quillhaven/shell/window.hpp"

#include "../frame/fakes.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <thread>

namespace {

using namespace quillhaven;
using namespace quillhaven::shell;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Returns null after recording the error. ASSERT_* needs a function returning void, so callers
// have to assert on the pointer themselves before using it.
std::unique_ptr<Window> open_window() {
  WindowOptions options;
  options.width = 800;
  options.height = 600;
  auto window = Window::open(options);
  EXPECT_TRUE(window) << window.error();
  return window ? std::move(*window) : nullptr;
}

// Runs the loop until a fixed deadline and returns the number of frames drawn, which is what most
// tests here compare.
std::uint64_t run_for(Window& window, App& app, std::chrono::milliseconds span) {
  FrameLoopOptions options;
  options.stop_at = Clock::now() + span;
  return run_frame_loop(
      window, [&](const FrameInput& input) { app.draw(input); }, options);
}

class FrameLoop : public testing::Test {
 protected:
  // The app needs the window's gui handle before its first draw. The settling run keeps start-up
  // frames out of the counts taken later, such as the expected 0 for an idle window.
  void SetUp() override {
    window = open_window();
    ASSERT_TRUE(window);
    app.state->gui_context = window->gui_handle();
    run_for(*window, app, 500ms);  // the first frames lay the window out
  }
  // Declared before the app, so it is destroyed after it: the app's state holds this window's gui
  // handle.
  std::unique_ptr<Window> window;
  App app;
};

TEST_F(FrameLoop, NothingHappeningDrawsNoFrames) { EXPECT_EQ(run_for(*window, app, 2000ms), 0u); }

TEST_F(FrameLoop, UiChannelPushDrawsOneFrameThatSeesIt) {
  auto [sender, receiver] = ui_channel::ui_channel_with_context<int>(window->gui_handle());
  std::size_t received = 0;
  // Owns the sender, so the channel's sending side ends with this thread. Being declared after the
  // receiver, the thread is joined before the receiver goes away.
  std::jthread producer([sender = std::move(sender)] {
    std::this_thread::sleep_for(200ms);
    (void)sender.send(7);
  });
  FrameLoopOptions options;
  options.stop_at = Clock::now() + 1500ms;
  const auto frames = run_frame_loop(
      *window,
      [&](const FrameInput& input) {
        app.draw(input);
        // Counts messages holding the variant's first alternative; others, such as a notice that
        // the sender has gone, add 0.
        for (const auto& message : receiver.drain(window->gui_handle())) received += message.index() == 0;
      },
      options);
  EXPECT_EQ(received, 1u);
  EXPECT_GE(frames, 1u);
  EXPECT_LE(frames, 2u) << "the push and the producer's end each wake the loop once at most";
}

TEST_F(FrameLoop, DelayedRepaintDrawsOneFrameAtItsTime) {
  // One frame is due at 300 ms. If the 600 ms requests were kept as well, a second frame would
  // fall inside the 1000 ms run.
  window->gui_handle()->request_repaint_after(300ms, std::source_location::current());
  // Later ones are covered by the earlier one, as a progress stream's requests are.
  for (int i = 0; i < 1000; ++i) window->gui_handle()->request_repaint_after(600ms, std::source_location::current());
  EXPECT_EQ(run_for(*window, app, 1000ms), 1u);
}

TEST_F(FrameLoop, PlayingRendererKeepsFramesComingUntilItStops) {
  auto windows = std::make_shared<qh_test::FakeWindows>();
  windows->playing = true;
  app.ports.windows = windows;
  // An idle loop draws nothing, so one request is needed to get the first frame; from there the
  // playing renderer has to keep frames coming.
  app.state->gui_context->request_repaint(std::source_location::current());
  EXPECT_GE(run_for(*window, app, 500ms), 3u) << "frames follow each other without input";
  windows->playing = false;
  // One frame may still be pending from the last draw made while playing.
  EXPECT_LE(run_for(*window, app, 500ms), 1u);
}

// The main window with its panels and three toasts, written as a PNG for a person to look at.
TEST(AppWindow, MainPanelsAndToastsScreenshot) {
  auto window = open_window();
  ASSERT_TRUE(window);
  App app;
  app.state->gui_context = window->gui_handle();
  app.state->game_dir_invalid = true;  // the folder problem's toast
  app.state->toasts->with([](std::vector<tab_state::Toast>& toasts) {
    toasts.push_back(tab_state::Toast::make(tab_state::Toast::Level::Info, "Successfully loaded replay"));
    toasts.push_back(tab_state::Toast::make(tab_state::Toast::Level::Error, "Could not download game data"));
  });
  Screenshot shot;
  // Earlier frames let the layout settle; the last of the four is captured.
  for (int i = 0; i < 4; ++i) window->frame([&] { app.draw(); }, i == 3 ? &shot : nullptr);
  ASSERT_EQ(shot.width, 800);
  EXPECT_EQ(app.state->toasts->copy().size(), 3u);
  const auto out = qh_test_paths::binary_dir() / "quillhaven-app-frame.png";
  std::string error;
  ASSERT_TRUE(save_png(shot, out, error)) << error;
}

}  // namespace
