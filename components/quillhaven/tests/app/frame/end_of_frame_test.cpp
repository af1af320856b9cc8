#include "quillhaven/app/frame/end_of_frame.hpp"

#include "../../support/fake_gui.hpp"
#include "../../support/headless_imgui.hpp"
#include "fakes.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven;
using state::tab_state::Toast;

class EndOfFrame : public testing::Test {
 protected:
  qh_test::HeadlessImGui gui{1024.0F, 768.0F};
  std::unique_ptr<state::tab_state::TabState> state =
      state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
  std::shared_ptr<qh_test::FakeGui> fake_gui = qh_test::make_fake_gui();
  std::shared_ptr<qh_test::FakeWindows> windows = std::make_shared<qh_test::FakeWindows>();
  app::frame::FramePorts ports;
  std::uint64_t last_seen_settings = 0;
  std::uint64_t last_seen_tasks = 0;

  void SetUp() override {
    state->gui_context = fake_gui;
    ports.windows = windows;
  }
  void run(float delta = 1.0F / 60.0F) {
    gui.frame(
        [&] { app::frame::run_end_of_frame(*state, ports, last_seen_settings, last_seen_tasks, delta); },
        {}, delta);
  }
  // Repaints asked for now (delayed ones, from counting toasts, are left out).
  std::size_t repaints_now() {
    std::size_t now = 0;
    for (const auto& request : fake_gui->take()) now += !request.has_value();
    return now;
  }
};

TEST_F(EndOfFrame, SettingsWritesGiveOneSaveWakeUpPerFrame) {
  run();
  EXPECT_FALSE(state->save_wakeup->try_take()) << "no write, no wake-up";
  (void)state->settings->write();
  (void)state->settings->write();
  run();
  EXPECT_TRUE(state->save_wakeup->try_take());
  run();
  run();
  EXPECT_FALSE(state->save_wakeup->try_take());
}

TEST_F(EndOfFrame, FramesAreAskedForOnlyWhileSomethingMoves) {
  run();
  EXPECT_EQ(repaints_now(), 0u) << "an idle frame asks for no further frame";
  windows->playing = true;
  run();
  run();
  EXPECT_EQ(repaints_now(), 2u);
  windows->playing = false;
  run();
  EXPECT_EQ(repaints_now(), 0u);
  state->background_tasks.push_back(
      state::task::BackgroundTask{{state::task::BackgroundTaskKind::LoadingReplay{}}, std::nullopt});
  run();
  EXPECT_EQ(repaints_now(), 1u) << "the status area has not counted the new task yet";
  last_seen_tasks = 1;
  run();
  EXPECT_EQ(repaints_now(), 0u);
}

TEST_F(EndOfFrame, TimedToastsExpireAndCountDownInBoundedSteps) {
  state->toasts->with([](std::vector<Toast>& toasts) {
    toasts.push_back(Toast::make(Toast::Level::Error, "download failed"));
    toasts.push_back(Toast::make(Toast::Level::Info, "hosted session started"));
    Toast problem = Toast::make(Toast::Level::Error, "folder invalid");
    problem.lifetime_seconds.reset();
    toasts.push_back(problem);
  });
  EXPECT_FALSE(state->toasts->copy()[0].closable);
  EXPECT_TRUE(state->toasts->copy()[1].closable);
  run(30.0F);  // the first frame after a long idle stretch
  EXPECT_EQ(state->toasts->copy().size(), 3u) << "a pause in drawing does not expire a new toast";
  EXPECT_FALSE(fake_gui->take().empty()) << "a counting toast asks for its next redraw";
  for (int i = 0; i < 13; ++i) run(0.25F);  // 3.5 s in all
  const auto left = state->toasts->copy();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].text, "folder invalid");
  fake_gui->take();
  run(0.25F);
  EXPECT_TRUE(fake_gui->take().empty()) << "a toast without time limit needs no frames";
}

}  // namespace
