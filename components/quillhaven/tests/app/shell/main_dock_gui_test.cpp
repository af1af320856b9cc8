// The main dock in the real window: a header dragged with the mouse onto an area's right edge splits it,
// the save stores it, and an application built from the same database shows the split again.
#include "../../db/state/state_support.hpp"
#include "../../support/dock_drag.hpp"
#include "quillhaven/app/main_dock/main_dock.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/db/stored_forms/state_forms.hpp"
#include "quillhaven/state/dock/ops.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_paths/paths.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>

#include <map>
#include <string>

namespace {

using namespace quillhaven;
using state::tabs::AppTab;
using state::tabs::AppTabKind;

using qh_test::RecordingViewer;

struct Loaded {
  std::unique_ptr<app::shell::App> app;
  std::shared_ptr<db::StateContext> context;
};

Loaded load_app(const db::DbPool& pool) {
  auto state = db::testing::new_state();
  auto context = db::testing::context_for(*state);
  context->forms = db::stored_forms::state_forms();
  EXPECT_TRUE(db::load_app_state(pool, *context).has_value());
  return {std::make_unique<app::shell::App>(std::move(state)), context};
}

class MainDockWindow : public testing::Test {
 protected:
  void SetUp() override {
    app::shell::WindowOptions options;
    options.width = 1000;
    options.height = 640;
    auto opened = app::shell::Window::open(options);
    ASSERT_TRUE(opened) << opened.error();
    window = std::move(*opened);
    glfw = glfwGetCurrentContext();
    ASSERT_NE(glfw, nullptr);
    glfwFocusWindow(glfw);
    quillhaven_i18n::set_current_locale("en");
  }

  // One frame with the pointer at `at` and the left button held or not. The button goes to ImGui's own
  // callback, as a press from the window system would.
  app::shell::Screenshot frame(app::shell::App& app, ImVec2 at, bool held, bool capture = false) {
    glfwSetCursorPos(glfw, at.x, at.y);
    if (held) ImGui_ImplGlfw_MouseButtonCallback(glfw, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    app::shell::Screenshot shot;
    window->frame([&] { app.draw(); }, capture ? &shot : nullptr);
    return shot;
  }
  void save(const app::shell::Screenshot& shot, const char* name) {
    std::string error;
    ASSERT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / name, error)) << error;
  }

  std::unique_ptr<app::shell::Window> window;
  GLFWwindow* glfw = nullptr;
  krev_core::TempDir temp{"qh-main-dock-gui"};
};

TEST_F(MainDockWindow, DraggedSplitSurvivesARestart) {
  auto pool = quillhaven_config::db::open_database_and_migrate(temp.path() / "quillhaven.db");
  ASSERT_TRUE(pool) << pool.error().to_string();
  auto [app, context] = load_app(*pool);
  app->consent = {};  // the first-run questions are answered, so nothing covers the dock
  auto viewer = std::make_unique<RecordingViewer>(std::move(app->tab_viewer));
  RecordingViewer& headers = *viewer;
  app->tab_viewer = std::move(viewer);

  const ImVec2 away{5, 630};
  for (int i = 0; i < 3; ++i) frame(*app, away, false);
  save(frame(*app, away, false, true), "quillhaven-main-dock-before.png");
  ASSERT_TRUE(headers.headers.contains(static_cast<int>(AppTabKind::Search)));
  ASSERT_EQ(app->dock.surfaces[0].tree.nodes.size(), 1u) << "one area at start";

  const state::dock::Rect search = headers.headers.at(static_cast<int>(AppTabKind::Search));
  const state::dock::Rect area = app->dock.surfaces[0].tree.nodes[0].leaf.rect;
  const ImVec2 edge = qh_test::drag_onto_right_edge(search, area, [&](ImVec2 at, bool down) { frame(*app, at, down); });
  save(frame(*app, edge, true, true), "quillhaven-main-dock-dropping.png");
  frame(*app, edge, false);
  for (int i = 0; i < 2; ++i) frame(*app, away, false);
  save(frame(*app, away, false, true), "quillhaven-main-dock-split.png");

  const auto& nodes = app->dock.surfaces[0].tree.nodes;
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0].kind, state::dock::Node<AppTab>::Kind::Vertical);
  EXPECT_EQ(nodes[2].leaf.tabs, std::vector<AppTab>{AppTab::of(AppTabKind::Search)});
  EXPECT_EQ(nodes[1].leaf.tabs.size(), 6u);
  ASSERT_TRUE(db::write_app_state(*pool, *context).has_value());
  const app::main_dock::MainDock arranged = app->dock;
  app.reset();

  auto [again, again_context] = load_app(*pool);
  again->consent = {};
  again->tab_viewer = std::make_unique<RecordingViewer>(std::move(again->tab_viewer));
  for (int i = 0; i < 3; ++i) frame(*again, away, false);
  save(frame(*again, away, false, true), "quillhaven-main-dock-restored.png");
  const auto& restored = again->dock.surfaces[0].tree.nodes;
  ASSERT_EQ(restored.size(), 3u) << "the split is back";
  EXPECT_EQ(restored[0].kind, state::dock::Node<AppTab>::Kind::Vertical);
  EXPECT_EQ(restored[0].split.fraction, arranged.surfaces[0].tree.nodes[0].split.fraction);
  EXPECT_EQ(restored[1].leaf.tabs, arranged.surfaces[0].tree.nodes[1].leaf.tabs);
  EXPECT_EQ(restored[2].leaf.tabs, std::vector<AppTab>{AppTab::of(AppTabKind::Search)});
}

}  // namespace
