#pragma once
// An ImGui context without a window: a built font atlas, a display size and input set through ImGuiIO,
// so frame steps run as they do in the program.

#include <imgui.h>

#include <functional>
#include <initializer_list>

namespace qh_test {

// Modifiers and keys held during one frame.
struct HeldKeys {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  std::initializer_list<int> down = {};
};

class HeadlessGui {
 public:
  using Keys = HeldKeys;

  HeadlessGui() {
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {1024.0F, 768.0F};
    io.DeltaTime = 1.0F / 60.0F;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  }
  ~HeadlessGui() { ImGui::DestroyContext(context_); }
  HeadlessGui(const HeadlessGui&) = delete;
  HeadlessGui& operator=(const HeadlessGui&) = delete;

  // One frame with these keys held (a key held in the previous frame is not pressed again).
  void frame(const std::function<void()>& body, HeldKeys keys = {}, float delta_seconds = 1.0F / 60.0F) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = delta_seconds;
    io.KeyCtrl = keys.ctrl;
    io.KeyShift = keys.shift;
    io.KeyAlt = keys.alt;
    for (bool& down : io.KeysDown) down = false;
    for (const int key : keys.down) io.KeysDown[key] = true;
    ImGui::NewFrame();
    body();
    ImGui::Render();
  }

 private:
  ImGuiContext* context_ = nullptr;
};

}  // namespace qh_test
