#pragma once
// An ImGui context without a window: a built font atlas, a display size and keyboard input through
// ImGuiIO, so frame code runs and reacts as it would on screen.

#include <imgui.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace qh_test {

// Modifiers and keys held during one frame.
struct HeldKeys {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  std::initializer_list<int> down = {};
};

class HeadlessImGui {
 public:
  using Keys = HeldKeys;

  explicit HeadlessImGui(float width = 1280.0F, float height = 800.0F) {
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(width, height);
    io.DeltaTime = 1.0F / 60.0F;
    unsigned char* pixels = nullptr;
    int w = 0;
    int h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
  }
  ~HeadlessImGui() { ImGui::DestroyContext(context_); }
  HeadlessImGui(const HeadlessImGui&) = delete;
  HeadlessImGui& operator=(const HeadlessImGui&) = delete;

  // One frame running `draw`; keys pressed for this frame are released before the next.
  void frame(const std::function<void()>& draw) {
    ImGui::NewFrame();
    draw();
    ImGui::Render();
    ImGuiIO& io = ImGui::GetIO();
    for (bool& down : io.KeysDown) down = false;
    io.MouseDown[0] = false;
  }

  // One frame with these keys held and this time step; a key held in the previous frame too is not pressed
  // again.
  void frame(const std::function<void()>& draw, HeldKeys keys, float delta_seconds = 1.0F / 60.0F) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = delta_seconds;
    io.KeyCtrl = keys.ctrl;
    io.KeyShift = keys.shift;
    io.KeyAlt = keys.alt;
    for (const int key : keys.down) io.KeysDown[key] = true;
    frame(draw);
    io.KeyCtrl = io.KeyShift = io.KeyAlt = false;
    io.DeltaTime = 1.0F / 60.0F;
  }

  // Presses `key` during the next frame. A second press needs a frame without it in between.
  void press(ImGuiKey key) { ImGui::GetIO().KeysDown[key] = true; }
  void type(std::string_view text) { ImGui::GetIO().AddInputCharactersUTF8(std::string(text).c_str()); }
  void click(float x, float y) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(x, y);
    io.MouseDown[0] = true;
  }
  void move_mouse(float x, float y) { ImGui::GetIO().MousePos = ImVec2(x, y); }

  // One frame with the mouse at `mouse`, its left button down or not.
  void frame(const std::function<void()>& draw, ImVec2 mouse, bool mouse_down = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = mouse_down;
    frame(draw);
  }

  // Presses and releases the left button at `at` over three frames.
  void click(const std::function<void()>& draw, ImVec2 at) {
    frame(draw, at, false);
    frame(draw, at, true);
    frame(draw, at, false);
  }

 private:
  ImGuiContext* context_ = nullptr;
};

// A fixed window at the top left without decorations, so item positions are known.
inline void in_plain_window(const std::function<void()>& draw) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(400, 300));
  ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
  draw();
  ImGui::End();
}

}  // namespace qh_test
