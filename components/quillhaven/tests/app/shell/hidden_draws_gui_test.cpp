// The clipping of what a frame paints over anyway, in a real window: the frame drawn with it is the frame
// drawn whole, pixel for pixel, and it did leave something out.

#include "quillhaven/app/shell/hidden_draws.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <GL/gl.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace quillhaven::app::shell;

constexpr std::array<float, 4> kClear{0.2F, 0.1F, 0.3F, 1.0F};

void text_window(const char* name, ImVec2 at, ImVec2 size, float rounding, float alpha,
                 const std::function<void()>& body = {}) {
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, rounding);
  ImGui::SetNextWindowPos(at);
  ImGui::SetNextWindowSize(size);
  ImGui::SetNextWindowBgAlpha(alpha);
  ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoSavedSettings);
  for (int i = 0; i < 12; ++i) ImGui::Text("%s line %d of text that runs on", name, i);
  if (body) body();
  ImGui::End();
  ImGui::PopStyleVar();
}

// Scenes of stacked windows as the program stacks them: a background window filling the frame, windows and
// child windows over it, opaque and not, rounded and square, on whole pixels and between them.
const std::vector<std::pair<std::string, std::function<void()>>>& scenes() {
  static const std::vector<std::pair<std::string, std::function<void()>>> all = {
      {"rounded host, square window with a child, translucent window",
       [] {
         text_window("Host", ImVec2(0, 0), ImVec2(640, 480), 6.0F, 1.0F);
         text_window("Over", ImVec2(100, 80), ImVec2(320, 260), 0.0F, 1.0F, [] {
           ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(40, 60, 80, 255));
           ImGui::BeginChild("inner", ImVec2(200, 120));
           ImGui::TextUnformatted("inside the child");
           ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(180, 200), 50.0F, IM_COL32(200, 40, 40, 255));
           ImGui::EndChild();
           ImGui::PopStyleColor();
         });
         text_window("Glass", ImVec2(250, 200), ImVec2(300, 200), 0.0F, 0.6F);
       }},
      {"windows between pixels, a callback, a rounded window on top",
       [] {
         text_window("Host", ImVec2(0.5F, 0.25F), ImVec2(639.5F, 479.75F), 0.0F, 1.0F);
         text_window("Middle", ImVec2(60.5F, 40.75F), ImVec2(400.3F, 300.6F), 0.0F, 1.0F, [] {
           ImGui::GetWindowDrawList()->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
           ImGui::TextUnformatted("after the callback");
         });
         text_window("Top", ImVec2(200.25F, 150.5F), ImVec2(260, 220), 10.0F, 1.0F);
         ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(20, 400), ImVec2(300, 470), IM_COL32(10, 200, 90, 255));
       }},
  };
  return all;
}

TEST(HiddenDraws, TheFramePaintsEveryPixelAsTheWholeDrawWould) {
  WindowOptions options;
  options.width = 640;
  options.height = 480;
  auto window = Window::open(options);
  ASSERT_TRUE(window) << window.error();
  (*window)->set_clear_colour(kClear);
  for (const auto& [name, scene] : scenes()) {
    SCOPED_TRACE(name);
    Screenshot clipped;
    // The second frame, once ImGui has laid the windows out.
    for (int i = 0; i < 3; ++i) (*window)->frame(scene, i == 2 ? &clipped : nullptr);
    ImDrawData& frame = *ImGui::GetDrawData();

    // What the clipping leaves out, and that it gives the commands back as they were.
    std::vector<ImVector<ImDrawCmd>> own;
    for (int l = 0; l < frame.CmdListsCount; ++l) own.push_back(frame.CmdLists[l]->CmdBuffer);
    auto same = [&](int l) {
      const ImVector<ImDrawCmd>& now = frame.CmdLists[l]->CmdBuffer;
      return now.Size == own[l].Size && std::memcmp(now.Data, own[l].Data, sizeof(ImDrawCmd) * now.Size) == 0;
    };
    {
      const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
      const HiddenDrawClip hidden(frame, atlas.TexID, atlas.TexUvWhitePixel);
      EXPECT_TRUE(hidden.first_fill().has_value()) << "the host's background is cleared";
      int narrowed = 0;
      for (int l = 0; l < frame.CmdListsCount; ++l) narrowed += same(l) ? 0 : 1;
      EXPECT_GE(narrowed, 2) << "lists drawn with narrower clips";
    }
    for (int l = 0; l < frame.CmdListsCount; ++l) EXPECT_TRUE(same(l)) << "list " << l << " given back";

    // The same draw data, drawn whole.
    glViewport(0, 0, clipped.width, clipped.height);
    glClearColor(kClear[0], kClear[1], kClear[2], kClear[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(&frame);
    const Screenshot whole = (*window)->read_pixels();
    ASSERT_EQ(whole.width, clipped.width);
    ASSERT_EQ(whole.height, clipped.height);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < whole.rgba.size(); i += 4) {
      differing += std::memcmp(&whole.rgba[i], &clipped.rgba[i], 3) != 0 ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u) << "pixels that differ from the whole draw";
  }
}

}  // namespace
