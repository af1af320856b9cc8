// Render in an opened replay's battle header, pressed with the mouse in the whole program's real window:
// the renderer window opens beside the inspector and gets its first frame. The PNGs are for a person to
// look at.
#include "../support/drawn_text.hpp"
#include "../support/program_window.hpp"
#include "quillhaven/renderer_window/window.hpp"
#include "quillhaven/replay_parser/replay.hpp"
#include "quillhaven/session_steps/session_steps.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui_impl_glfw.h>

namespace {

using namespace quillhaven;

class BattleHeaderRender : public qh_test::ProgramWindow {
 protected:
  // A press and release of the left button at `at`, as the window system delivers them to ImGui.
  void click(ImVec2 at) {
    GLFWwindow* glfw = glfwGetCurrentContext();
    glfwFocusWindow(glfw);
    glfwSetCursorPos(glfw, at.x, at.y);
    (void)draw(1);
    ImGui_ImplGlfw_MouseButtonCallback(glfw, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    (void)draw(1);
    ImGui_ImplGlfw_MouseButtonCallback(glfw, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    (void)draw(1);
  }
};

TEST_F(BattleHeaderRender, RenderOpensTheRendererWindow) {
  ASSERT_TRUE(until([&] { return game_data_loaded(); })) << "the game data was not loaded";
  // As File > Open does with the chosen file.
  app->load_replay_file(sample_replay(0));
  ASSERT_TRUE(until([&] {
    const auto replays = app->state->replay_workspace.open_replays();
    if (replays.empty()) return false;
    std::shared_lock lock(replays.front()->lock);
    return replays.front()->display_report != nullptr;
  })) << "the replay did not open with its results";
  (void)draw(6);
  const auto render = qh_test::drawn_text_centre("Render");
  ASSERT_TRUE(render) << "no Render button in the battle header";
  save(draw(1), "quillhaven-battle-header-before-render.png");

  click(*render);
  const auto windows = services->session->renderer_windows->copy();
  ASSERT_EQ(windows.size(), 1U) << "Render opened no renderer window";
  const auto& window = *windows.front();
  EXPECT_TRUE(window.title.find(qh_test_paths::sample_replays().at(0).stem().string()) != std::string::npos)
      << window.title;
  ASSERT_TRUE(until([&] {
    return window.shared->with(
        [](const renderer_window::RendererSharedState& s) { return s.load_status.ready() && s.frame; });
  })) << "the renderer window did not get its first frame";
  save(draw(6), "quillhaven-battle-header-renderer-open.png");
}

}  // namespace
