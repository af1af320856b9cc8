// The program's own start (its construction ports over a private application-data folder) in a real window:
// what a start without its database shows, and a dock arrangement that comes back after exit and restart.
#include "../../support/dock_drag.hpp"
#include "../../support/run_program.hpp"
#include "construction_support.hpp"
#include "quillhaven/app/gui_setup/gui_context.hpp"
#include "quillhaven/app/main_dock/main_dock.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/boot/construction/construction.hpp"
#include "quillhaven/boot/construction/host.hpp"
#include "quillhaven/db/stored_forms/dock_layout.hpp"
#include "quillhaven/state/dock/ops.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "krev_core/file_bytes.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_paths/paths.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_internal.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

namespace {

using namespace quillhaven;
namespace fs = std::filesystem;
using state::tabs::AppTab;
using state::tabs::AppTabKind;

using qh_test::RecordingViewer;

class ProgramStart : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("APPDATA", temp_.path().c_str(), 1);
    fs::create_directories(data_);
    app::shell::WindowOptions options;
    options.width = 1100;
    options.height = 700;
    auto opened = app::shell::Window::open(options);
    ASSERT_TRUE(opened) << opened.error();
    window_ = std::move(*opened);
    glfw_ = glfwGetCurrentContext();
    ASSERT_NE(glfw_, nullptr);
    glfwFocusWindow(glfw_);
  }
  void TearDown() override {
    ::unsetenv("APPDATA");
    quillhaven_i18n::set_current_locale("en");
  }

  // The host's construction, then what the window loop gives the App before its first frame. The
  // first-run questions count as answered, so that nothing else covers what the test looks at.
  std::unique_ptr<app::shell::App> start() {
    auto ports = boot::construction::host_construction_ports();
    ports.proxy.resolve = [](const std::optional<std::string>&) {
      return std::optional<boot::construction::ResolvedProxy>();
    };
    ports.logging = {};
    ports.after_load.start_game_data_load = [](app::shell::App&, const fs::path&, bool) {};
    ports.tasks.game_data_cache_folder = {};
    auto app = boot::construction::construct_app(ports);
    app->state->gui_context = window_->gui_handle();
    app->gui_options = &window_->gui_context().options;
    app->consent = {};
    app->show_language_selection = false;
    return app;
  }

  // One frame with the pointer at `at` and the left button held or not.
  app::shell::Screenshot frame(app::shell::App& app, ImVec2 at, bool held, bool capture = false) {
    glfwSetCursorPos(glfw_, at.x, at.y);
    if (held) ImGui_ImplGlfw_MouseButtonCallback(glfw_, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    app::shell::Screenshot shot;
    window_->frame([&] { app.draw(); }, capture ? &shot : nullptr);
    return shot;
  }
  static void save(const app::shell::Screenshot& shot, const char* name) {
    std::string error;
    ASSERT_TRUE(app::shell::save_png(shot, qh_test_paths::binary_dir() / name, error)) << error;
  }

  // The stored text of one query's first column, read with SQLite itself.
  std::string query(const std::string& sql) const { return construction_test::query_text(database(), sql); }
  fs::path database() const { return data_ / "quillhaven.db"; }

  krev_core::TempDir temp_{"qh-program-start"};
  fs::path data_ = temp_.path() / "Quillhaven" / "data";
  std::unique_ptr<app::shell::Window> window_;
  GLFWwindow* glfw_ = nullptr;
};

TEST_F(ProgramStart, DatabaseThatCannotBeOpenedIsToldInTheErrorWindow) {
  const auto made = qh_test::run_program(
      "/usr/bin/python3",
      {"-c", "import sys; open(sys.argv[1], 'wb').write(b'not a database at all\\n' * 400)", database().string()}, {});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const auto before = krev_core::read_file_bytes(database());
  ASSERT_TRUE(before);

  auto app = start();
  const ImVec2 away{1090, 690};
  for (int i = 0; i < 4; ++i) frame(*app, away, false);
  const ImGuiWindow* error = ImGui::FindWindowByName("###ui.windows.error");
  ASSERT_NE(error, nullptr) << "the error window opens at start";
  EXPECT_TRUE(error->WasActive);
  EXPECT_TRUE(std::string(error->Name).starts_with("Error###")) << error->Name;
  save(frame(*app, away, false, true), "quillhaven-database-error-window.png");

  // Its close button puts it away; the listing still says why it is empty.
  const ImRect close = error->TitleBarRect();
  const ImVec2 button{close.Max.x - ImGui::GetStyle().FramePadding.x - ImGui::GetFontSize() * 0.5F,
                      (close.Min.y + close.Max.y) * 0.5F};
  frame(*app, button, false);
  frame(*app, button, true);
  frame(*app, button, false);
  for (int i = 0; i < 3; ++i) frame(*app, away, false);
  EXPECT_FALSE(app->info.show_error_window);
  save(frame(*app, away, false, true), "quillhaven-database-error-listing.png");

  app->shutdown();
  app.reset();
  EXPECT_EQ(krev_core::read_file_bytes(database()), before);
}

TEST_F(ProgramStart, DockSplitSurvivesExitAndRestartAndTheNextSaveKeepsIt) {
  auto app = start();
  auto viewer = std::make_unique<RecordingViewer>(std::move(app->tab_viewer));
  RecordingViewer& headers = *viewer;
  app->tab_viewer = std::move(viewer);

  // Search dragged onto the right edge of the one area, as a user does.
  const ImVec2 away{5, 690};
  for (int i = 0; i < 3; ++i) frame(*app, away, false);
  ASSERT_TRUE(headers.headers.contains(static_cast<int>(AppTabKind::Search)));
  ASSERT_EQ(app->dock.surfaces[0].tree.nodes.size(), 1u);
  const state::dock::Rect search = headers.headers.at(static_cast<int>(AppTabKind::Search));
  const state::dock::Rect area = app->dock.surfaces[0].tree.nodes[0].leaf.rect;
  const ImVec2 edge = qh_test::drag_onto_right_edge(search, area, [&](ImVec2 at, bool down) { frame(*app, at, down); });
  frame(*app, edge, false);
  for (int i = 0; i < 2; ++i) frame(*app, away, false);
  const app::main_dock::MainDock arranged = app->dock;
  ASSERT_EQ(arranged.surfaces[0].tree.nodes.size(), 3u) << "split";
  ASSERT_EQ(arranged.surfaces[0].tree.nodes[2].leaf.tabs, std::vector<AppTab>{AppTab::of(AppTabKind::Search)});
  app->shutdown();  // the exit save
  app.reset();

  const auto same_split = [&](const app::main_dock::MainDock& dock) {
    const auto& nodes = dock.surfaces[0].tree.nodes;
    const auto& want = arranged.surfaces[0].tree.nodes;
    return nodes.size() == 3 && nodes[0].kind == want[0].kind && nodes[0].split.fraction == want[0].split.fraction &&
           nodes[1].leaf.tabs == want[1].leaf.tabs && nodes[2].leaf.tabs == want[2].leaf.tabs;
  };
  auto stored = [&] {
    return db::stored_forms::deserialize_main_dock(query("SELECT layout FROM dock_layouts WHERE name = 'main'"));
  };
  ASSERT_TRUE(stored()) << "the exit save stored the dock";
  ASSERT_TRUE(same_split(*stored()));

  auto again = start();
  EXPECT_TRUE(same_split(again->dock)) << "the program's own start shows the split again";
  for (int i = 0; i < 3; ++i) frame(*again, away, false);
  EXPECT_TRUE(same_split(again->dock)) << "and drawing keeps it";
  save(frame(*again, away, false, true), "quillhaven-main-dock-after-restart.png");

  // A value no notification announces, so only the timed save writes it; the layout it stores beside it.
  {
    auto lock = again->state->settings->write_uncounted();
    again->state->settings->value().settings.collab_display_name = "periodic-save-marker";
  }
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (query("SELECT value FROM settings WHERE key = 'collab_display_name'") != "\"periodic-save-marker\"" &&
         std::chrono::steady_clock::now() < limit) {
    frame(*again, away, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(query("SELECT value FROM settings WHERE key = 'collab_display_name'"), "\"periodic-save-marker\"");
  ASSERT_TRUE(stored());
  EXPECT_TRUE(same_split(*stored())) << "the next save keeps the split";
  again->shutdown();
}

}  // namespace
