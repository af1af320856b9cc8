#pragma once
// An ImGui context without a window for frame benchmarks: a built font atlas, a display size and 60
// frames a second.

#include <imgui.h>

namespace qh_bench {

class HeadlessGui {
 public:
  explicit HeadlessGui(float width = 1280.0F, float height = 800.0F) : context_(ImGui::CreateContext()) {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(width, height);
    io.DeltaTime = 1.0F / 60.0F;
    unsigned char* pixels = nullptr;
    int w = 0;
    int h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  ~HeadlessGui() { ImGui::DestroyContext(context_); }
  HeadlessGui(const HeadlessGui&) = delete;
  HeadlessGui& operator=(const HeadlessGui&) = delete;

 private:
  ImGuiContext* context_;
};

}  // namespace qh_bench
