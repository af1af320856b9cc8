#pragma once
// An ImGui context without a backend: a built atlas, a display size, and the mouse set per frame. Items
// sit where the previous frame laid them out.

#include <imgui.h>

#include <functional>

namespace qh_collab_ui::test {

class HeadlessGui {
 public:
  HeadlessGui() {
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 200);
    io.DeltaTime = 1.0F / 60.0F;
    unsigned char* pixels = nullptr;
    int w = 0;
    int h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  ~HeadlessGui() { ImGui::DestroyContext(context_); }
  HeadlessGui(const HeadlessGui&) = delete;
  HeadlessGui& operator=(const HeadlessGui&) = delete;

  // One frame in a fixed window at the top left, with the mouse at `mouse`.
  void frame(ImVec2 mouse, bool down, const std::function<void()>& draw, int button = 0, float width = 800) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    for (int b = 0; b < 3; ++b) io.MouseDown[b] = b == button && down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, 200));
    ImGui::Begin("gui", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    draw();
    ImGui::End();
    ImGui::Render();
  }

 private:
  ImGuiContext* context_ = nullptr;
};

}  // namespace qh_collab_ui::test
