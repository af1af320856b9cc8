// The frame loop in a real window (under Xvfb in CTest): frames are drawn only when something asks.

#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"

#include "../frame/fakes.hpp"
#include "qh_test_paths/paths.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

namespace {

using namespace quillhaven;
using namespace quillhaven::app::shell;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::unique_ptr<Window> open_window() {
  WindowOptions options;
  options.width = 800;
  options.height = 600;
  auto window = Window::open(options);
  EXPECT_TRUE(window) << window.error();
  return window ? std::move(*window) : nullptr;
}

std::uint64_t run_for(Window& window, App& app, std::chrono::milliseconds span) {
  FrameLoopOptions options;
  options.stop_at = Clock::now() + span;
  return run_frame_loop(
      window, [&](const FrameInput& input) { app.draw(input); }, options);
}

class FrameLoop : public testing::Test {
 protected:
  void SetUp() override {
    window = open_window();
    ASSERT_TRUE(window);
    app.state->gui_context = window->gui_handle();
    run_for(*window, app, 500ms);  // the first frames lay the window out
  }
  std::unique_ptr<Window> window;
  App app;
};

TEST_F(FrameLoop, NothingHappeningDrawsNoFrames) { EXPECT_EQ(run_for(*window, app, 2000ms), 0u); }

TEST_F(FrameLoop, UiChannelPushDrawsOneFrameThatSeesIt) {
  auto [sender, receiver] = quillhaven::util::ui_channel::ui_channel_with_context<int>(window->gui_handle());
  std::size_t received = 0;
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
        for (const auto& message : receiver.drain(window->gui_handle())) received += message.index() == 0;
      },
      options);
  EXPECT_EQ(received, 1u);
  EXPECT_GE(frames, 1u);
  EXPECT_LE(frames, 2u) << "the push and the producer's end each wake the loop once at most";
}

// A screenshot asked for in one frame is taken of the next and seen by the one after it, which the loop draws
// by itself; it shows what that frame drew, at the window's pixel size.
TEST_F(FrameLoop, ARequestedScreenshotIsSeenByTheFrameAfterTheNext) {
  app::clipboard::ScreenshotMailbox mailbox;
  int frame = 0;
  int seen_in = 0;
  int frames_seeing = 0;
  app::clipboard::RgbaImage seen;
  FrameLoopOptions options;
  options.stop_at = Clock::now() + 1500ms;
  options.screenshots = &mailbox;
  window->gui_handle()->request_repaint(std::source_location::current());
  (void)run_frame_loop(
      *window,
      [&](const FrameInput&) {
        ++frame;
        if (frame == 1) mailbox.request();
        if (const auto* shot = mailbox.this_frame(); shot != nullptr) {
          ++frames_seeing;
          seen_in = frame;
          seen = *shot;
        }
        // Frame 2, the captured one, fills the window with pure red.
        ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), ImGui::GetIO().DisplaySize,
                                                      frame == 2 ? IM_COL32(255, 0, 0, 255) : IM_COL32(0, 0, 255, 255));
      },
      options);
  ASSERT_EQ(seen_in, 3);
  int width = 0;
  int height = 0;
  glfwGetFramebufferSize(glfwGetCurrentContext(), &width, &height);
  EXPECT_EQ(seen.width, width);
  EXPECT_EQ(seen.height, height);
  ASSERT_FALSE(seen.rgba.empty());
  EXPECT_EQ((std::array{seen.rgba[0], seen.rgba[1], seen.rgba[2]}), (std::array<std::uint8_t, 3>{255, 0, 0}));
  EXPECT_EQ(frames_seeing, 1) << "only one frame sees it";
}

// A screenshot for which the captured frame names a window shows that window and what lies under it, not a
// window drawn over it; without a name it shows the whole frame.
TEST_F(FrameLoop, AScreenshotOfOneWindowLeavesOutTheWindowOverIt) {
  struct Case {
    bool name_the_window;
    std::array<std::uint8_t, 3> centre;
  };
  for (const Case c : {Case{true, {255, 0, 0}}, Case{false, {0, 255, 0}}}) {
    app::clipboard::ScreenshotMailbox mailbox;
    int frame = 0;
    std::optional<app::clipboard::RgbaImage> seen;
    FrameLoopOptions options;
    options.stop_at = Clock::now() + 1500ms;
    options.screenshots = &mailbox;
    window->gui_handle()->request_repaint(std::source_location::current());
    (void)run_frame_loop(
        *window,
        [&](const FrameInput&) {
          ++frame;
          if (frame == 1) mailbox.request();
          if (const auto* shot = mailbox.this_frame(); shot != nullptr) seen = *shot;
          const ImVec2 size = ImGui::GetIO().DisplaySize;
          const auto filled = [&](const char* name, ImVec2 at, ImVec2 extent, ImU32 colour) {
            ImGui::SetNextWindowPos(at);
            ImGui::SetNextWindowSize(extent);
            ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + extent.x, at.y + extent.y), colour);
            if (c.name_the_window && std::string_view(name) == "under") {
              mailbox.capture_up_to_window(ImGui::GetCurrentWindow()->ID);
            }
            ImGui::End();
          };
          filled("under", ImVec2(0, 0), size, IM_COL32(255, 0, 0, 255));
          filled("over", ImVec2(size.x / 4, size.y / 4), ImVec2(size.x / 2, size.y / 2), IM_COL32(0, 255, 0, 255));
        },
        options);
    ASSERT_TRUE(seen && !seen->rgba.empty());
    const std::size_t centre = (static_cast<std::size_t>(seen->height / 2) * seen->width + seen->width / 2) * 4;
    EXPECT_EQ((std::array{seen->rgba[centre], seen->rgba[centre + 1], seen->rgba[centre + 2]}), c.centre)
        << (c.name_the_window ? "named window" : "whole frame");
  }
}

TEST_F(FrameLoop, DelayedRepaintDrawsOneFrameAtItsTime) {
  window->gui_handle()->request_repaint_after(300ms, std::source_location::current());
  // Later ones are covered by the earlier one, as a progress stream's requests are.
  for (int i = 0; i < 1000; ++i) window->gui_handle()->request_repaint_after(600ms, std::source_location::current());
  EXPECT_EQ(run_for(*window, app, 1000ms), 1u);
}

TEST_F(FrameLoop, PlayingRendererKeepsFramesComingUntilItStops) {
  auto windows = std::make_shared<qh_test::FakeWindows>();
  windows->playing = true;
  app.ports.windows = windows;
  app.state->gui_context->request_repaint(std::source_location::current());
  EXPECT_GE(run_for(*window, app, 500ms), 3u) << "frames follow each other without input";
  windows->playing = false;
  EXPECT_LE(run_for(*window, app, 500ms), 1u);
}

// The window's own callbacks as the window system calls them: the window's context is the current one.
GLFWwindow* native_window() { return glfwGetCurrentContext(); }

// A press and its release before the next frame, as a quick click comes.
void quick_click() {
  GLFWmousebuttonfun installed = glfwSetMouseButtonCallback(native_window(), nullptr);
  glfwSetMouseButtonCallback(native_window(), installed);
  ASSERT_NE(installed, nullptr);
  installed(native_window(), GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
  installed(native_window(), GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
}

void quick_key(int key) {
  GLFWkeyfun installed = glfwSetKeyCallback(native_window(), nullptr);
  glfwSetKeyCallback(native_window(), installed);
  ASSERT_NE(installed, nullptr);
  const int scancode = glfwGetKeyScancode(key);
  installed(native_window(), key, scancode, GLFW_PRESS, 0);
  installed(native_window(), key, scancode, GLFW_RELEASE, 0);
}

// One window with a combo box and a text field; every frame records what the box showed.
struct ComboScene {
  static constexpr std::array<const char*, 3> kItems = {"first choice", "second choice", "third choice"};
  void draw() {
    items.clear();
    ImGui::SetNextWindowPos(ImVec2(20, 20));
    ImGui::SetNextWindowSize(ImVec2(420, 300));
    ImGui::Begin("scene", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    shown = kItems[current];
    ImGui::SetNextItemWidth(240);
    if (ImGui::BeginCombo("##pick", kItems[current])) {
      for (int i = 0; i < static_cast<int>(kItems.size()); ++i) {
        if (ImGui::Selectable(kItems[i], i == current)) current = i;
        remember("item_" + std::to_string(i));
      }
      ImGui::EndCombo();
    }
    remember("combo");
    if (focus_field) ImGui::SetKeyboardFocusHere();
    focus_field = false;
    ImGui::PushID(round);  // a field of an earlier round is another field
    ImGui::InputText("##field", &text);
    ImGui::PopID();
    ImGui::End();
  }
  void remember(const std::string& id) {
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    items[id] = ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2);
  }
  int current = 0;
  std::string shown;
  std::map<std::string, ImVec2> items;
  bool focus_field = false;
  std::string text;
  int round = 0;
};

std::uint64_t run_scene(Window& window, ComboScene& scene, std::chrono::milliseconds span) {
  FrameLoopOptions options;
  options.stop_at = Clock::now() + span;
  return run_frame_loop(
      window, [&](const FrameInput&) { scene.draw(); }, options);
}

// The scene's first frames, asked for as a new window's are.
void show_scene(Window& window, ComboScene& scene) {
  window.gui_handle()->request_repaint(std::source_location::current());
  run_scene(window, scene, 300ms);
}

TEST_F(FrameLoop, ChosenComboEntryIsOnScreenWithoutMovingTheMouse) {
  ComboScene scene;
  show_scene(*window, scene);
  const auto point_at = [&](const std::string& id) {
    ASSERT_TRUE(scene.items.contains(id)) << id;
    glfwSetCursorPos(native_window(), scene.items[id].x, scene.items[id].y);
    run_scene(*window, scene, 300ms);
  };
  point_at("combo");
  quick_click();
  run_scene(*window, scene, 500ms);
  point_at("item_2");
  ASSERT_TRUE(scene.items.contains("item_2")) << "the list is open";
  quick_click();
  run_scene(*window, scene, 800ms);
  EXPECT_EQ(scene.current, 2);
  EXPECT_EQ(scene.shown, "third choice") << "the last picture drawn shows the choice";
  EXPECT_FALSE(scene.items.contains("item_0")) << "the list has closed on screen";
  const auto out = qh_test_paths::binary_dir() / "quillhaven-combo-choice.png";
  std::string error;
  // The front buffer is not kept under Xvfb, so the picture a person looks at is one frame more.
  Screenshot shot;
  window->frame([&] { scene.draw(); }, &shot);
  EXPECT_EQ(scene.shown, "third choice");
  ASSERT_TRUE(save_png(shot, out, error)) << error;
}

TEST_F(FrameLoop, KeyPressesShorterThanAFrameAllArrive) {
  for (const bool burst : {false, true}) {
    ComboScene scene;
    scene.text = "0123456789abcdef";
    scene.focus_field = true;
    scene.round = burst ? 1 : 0;
    show_scene(*window, scene);
    ASSERT_TRUE(ImGui::GetIO().WantTextInput) << "the field has the keyboard";
    // A field focused from the keyboard selects its text; End leaves the cursor after it.
    quick_key(GLFW_KEY_END);
    if (!burst) run_scene(*window, scene, 150ms);
    for (int i = 0; i < 10; ++i) {
      quick_key(GLFW_KEY_BACKSPACE);
      if (!burst) run_scene(*window, scene, 150ms);
    }
    run_scene(*window, scene, 1000ms);
    EXPECT_EQ(scene.text, "012345") << (burst ? "ten presses before one frame" : "one press per frame");
    EXPECT_FALSE(window->has_queued_input());
  }
}

// Two text fields, one above the other, as a folder and a file name in a save dialog.
struct TwoFields {
  void draw() {
    ImGui::SetNextWindowPos(ImVec2(20, 20));
    ImGui::SetNextWindowSize(ImVec2(420, 200));
    ImGui::Begin("fields", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    if (std::exchange(focus_folder, false)) ImGui::SetKeyboardFocusHere();
    ImGui::InputText("##folder", &folder);
    ImGui::InputText("##name", &name);
    name_centre = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                         (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
    ImGui::End();
  }
  bool focus_folder = true;
  std::string folder;
  std::string name;
  ImVec2 name_centre;
};

// A keystroke as the window system reports it: the key goes down, its character follows, the key comes up.
void typed_key(unsigned int codepoint) {
  GLFWkeyfun key = glfwSetKeyCallback(native_window(), nullptr);
  glfwSetKeyCallback(native_window(), key);
  GLFWcharfun character = glfwSetCharCallback(native_window(), nullptr);
  glfwSetCharCallback(native_window(), character);
  ASSERT_NE(key, nullptr);
  ASSERT_NE(character, nullptr);
  const bool letter = codepoint >= 'a' && codepoint <= 'z';
  const int code = letter ? GLFW_KEY_A + static_cast<int>(codepoint - 'a') : GLFW_KEY_SLASH;
  key(native_window(), code, glfwGetKeyScancode(code), GLFW_PRESS, 0);
  character(native_window(), codepoint);
  key(native_window(), code, glfwGetKeyScancode(code), GLFW_RELEASE, 0);
}

// Every keystroke waiting at a frame is typed in it, and a click right after the typing moves the keyboard
// only once the typed characters are in the field they were typed into; what is typed after the click goes
// to the clicked field.
TEST_F(FrameLoop, TypingKeepsUpAndAClickWaitsForTheCharactersBeforeIt) {
  TwoFields scene;
  window->gui_handle()->request_repaint(std::source_location::current());
  FrameLoopOptions options;
  options.stop_at = Clock::now() + 300ms;
  const auto draw = [&](const FrameInput&) { scene.draw(); };
  (void)run_frame_loop(*window, draw, options);
  ASSERT_TRUE(ImGui::GetIO().WantTextInput) << "the folder field has the keyboard";
  glfwSetCursorPos(native_window(), scene.name_centre.x, scene.name_centre.y);
  options.stop_at = Clock::now() + 300ms;
  (void)run_frame_loop(*window, draw, options);

  const std::string folder = "/home/harbour/replays/archipelago/gale/clan/battles/april/aa";
  ASSERT_EQ(folder.size(), 60u);
  for (const char c : folder) typed_key(static_cast<unsigned char>(c));
  window->frame([&] { scene.draw(); });
  EXPECT_EQ(scene.folder, folder) << "sixty keystrokes waiting at one frame all arrive in it";

  for (const char c : std::string("/tmp/x")) typed_key(static_cast<unsigned char>(c));
  quick_click();
  for (const char c : std::string("game.txt")) {
    if (c == '.') {
      typed_key('/');  // a character of the same key as the one before the click
    } else {
      typed_key(static_cast<unsigned char>(c));
    }
  }
  options.stop_at = Clock::now() + 1000ms;
  (void)run_frame_loop(*window, draw, options);
  EXPECT_EQ(scene.folder, folder + "/tmp/x");
  EXPECT_EQ(scene.name, "game/txt");
  EXPECT_FALSE(window->has_queued_input());
}

// The main window with its panels and three toasts, written as a PNG for a person to look at.
TEST(AppWindow, MainPanelsAndToastsScreenshot) {
  auto window = open_window();
  ASSERT_TRUE(window);
  App app;
  app.state->gui_context = window->gui_handle();
  app.state->game_dir_invalid = true;  // the folder problem's toast
  app.state->toasts->with([](std::vector<quillhaven::state::tab_state::Toast>& toasts) {
    toasts.push_back(quillhaven::state::tab_state::Toast::make(quillhaven::state::tab_state::Toast::Level::Info,
                                                               "Successfully loaded replay"));
    toasts.push_back(quillhaven::state::tab_state::Toast::make(quillhaven::state::tab_state::Toast::Level::Error,
                                                               "Could not download game data"));
  });
  Screenshot shot;
  for (int i = 0; i < 4; ++i) window->frame([&] { app.draw(); }, i == 3 ? &shot : nullptr);
  ASSERT_EQ(shot.width, 800);
  EXPECT_EQ(app.state->toasts->copy().size(), 3u);
  const auto out = qh_test_paths::binary_dir() / "quillhaven-app-frame.png";
  std::string error;
  ASSERT_TRUE(save_png(shot, out, error)) << error;
}

}  // namespace
