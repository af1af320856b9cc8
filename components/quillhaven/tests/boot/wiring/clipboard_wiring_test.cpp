// The program's clipboard handoff: a file list posted from another thread reaches the GUI's clipboard when
// the frame runs, and the post wakes the frame loop.
#include "quillhaven/boot/wiring/app_services.hpp"

#include "../../support/answered_state.hpp"
#include "../../support/fake_gui.hpp"
#include "../../support/headless_imgui.hpp"
#include "quillhaven/app/clipboard/clipboard_handoff.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <atomic>
#include <thread>

namespace {

using namespace quillhaven;

TEST(ClipboardHandoffWiring, TheFrameAppliesWhatAnotherThreadPosted) {
  auto app = std::make_unique<app::shell::App>(qh_test::answered_state());
  auto fake_gui = qh_test::make_fake_gui();
  app->state->gui_context = fake_gui;
  auto services = boot::wiring::wire_app_services(*app);
  ASSERT_TRUE(services->clipboard);
  ASSERT_TRUE(app->steps.clipboard);

  qh_test::HeadlessImGui gui;
  gui.frame([] { ImGui::SetClipboardText("before"); });
  fake_gui->take();
  std::atomic<bool> set{false};
  std::thread([&] { services->clipboard->set_files({"/tmp/v/a.mp4"}, [&](bool ok) { set = ok; }); }).join();
  EXPECT_STREQ(ImGui::GetClipboardText(), "before");
  EXPECT_FALSE(fake_gui->take().empty()) << "the post wakes the frame loop";
  gui.frame([&] { app->draw(); });
  EXPECT_TRUE(set.load());
  EXPECT_STREQ(ImGui::GetClipboardText(), "file:///tmp/v/a.mp4\r\n");
  app->shutdown();
}

}  // namespace
