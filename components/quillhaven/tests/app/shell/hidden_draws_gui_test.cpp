// The clipping of what a frame paints over anyway, and the drawing of only what changed over the frame kept
// from before, in a real window: each frame is the frame drawn whole, pixel for pixel, and they did leave
// something out.

#include "quillhaven/app/shell/hidden_draws.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/app/textures/gl_textures.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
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

// The window's back buffer drawn again whole from the frame's draw data, and the pixels that differ from
// `drawn`.
std::size_t differs_from_whole(Window& window, const Screenshot& drawn) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, drawn.width, drawn.height);
  glClearColor(kClear[0], kClear[1], kClear[2], kClear[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  const Screenshot whole = window.read_pixels();
  if (whole.width != drawn.width || whole.height != drawn.height) return whole.rgba.size() / 4 + 1;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < whole.rgba.size(); i += 4) {
    differing += std::memcmp(&whole.rgba[i], &drawn.rgba[i], 3) != 0 ? 1 : 0;
  }
  return differing;
}

auto open_window() {
  WindowOptions options;
  options.width = 640;
  options.height = 480;
  auto window = Window::open(options);
  if (window) (*window)->set_clear_colour(kClear);
  return window;
}

TEST(HiddenDraws, TheFramePaintsEveryPixelAsTheWholeDrawWould) {
  auto window = open_window();
  ASSERT_TRUE(window) << window.error();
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
      EXPECT_FALSE(hidden.first_fills().empty()) << "the host's background is cleared";
      int narrowed = 0;
      for (int l = 0; l < frame.CmdListsCount; ++l) narrowed += same(l) ? 0 : 1;
      EXPECT_GE(narrowed, 2) << "lists drawn with narrower clips";
    }
    for (int l = 0; l < frame.CmdListsCount; ++l) EXPECT_TRUE(same(l)) << "list " << l << " given back";

    EXPECT_EQ(differs_from_whole(**window, clipped), 0u) << "pixels that differ from the whole draw";
  }
}

// A picture of one colour with a band of another, at full alpha.
quillhaven::app::textures::RgbaImage banded(std::uint8_t shade) {
  quillhaven::app::textures::RgbaImage image{64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 255)};
  for (std::size_t i = 0; i < image.data.size(); i += 4) {
    const std::size_t row = i / (64 * 4);
    image.data[i] = shade;
    image.data[i + 1] = row / 8 == shade % 8 ? 30 : 200;
  }
  return image;
}

// Frames that move, write and close windows, move translucent shapes and upload new pixels into a texture
// they show, each drawn over the frame kept from before: every one is the frame drawn whole.
TEST(HiddenDraws, EachFrameDrawnOverTheKeptOneIsTheWholeFrame) {
  auto window = open_window();
  ASSERT_TRUE(window) << window.error();
  quillhaven::app::textures::GlTextureUploader uploader((*window)->texture_changes());
  const quillhaven::app::textures::Texture picture = uploader.upload("banded", banded(0));
  ASSERT_TRUE(picture);
  const long whole_window = 640L * 480L;
  long least_redrawn = whole_window;
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    if (i % 5 == 4) {
      ASSERT_TRUE(uploader.update(*picture, banded(static_cast<std::uint8_t>(i))));
    }
    const auto scene = [&] {
      text_window("Host", ImVec2(0, 0), ImVec2(640, 480), 0.0F, 1.0F);
      text_window("Figures", ImVec2(380, 300), ImVec2(240, 160), 4.0F, 1.0F,
                  [&] { ImGui::Text("frame %d", i); });
      text_window("Picture", ImVec2(420, 20), ImVec2(200, 140), 0.0F, 1.0F);
      ImGui::GetForegroundDrawList()->AddImage(picture->id(), ImVec2(440, 40), ImVec2(568, 140));
      if (i < 25) text_window("Mover", ImVec2(20.0F + 6.5F * static_cast<float>(i), 60), ImVec2(200, 150), 0.0F, 0.8F);
      ImGui::GetForegroundDrawList()->AddCircleFilled(
          ImVec2(200.0F + 80.0F * std::cos(static_cast<float>(i) * 0.3F), 330), 40.0F, IM_COL32(240, 200, 40, 140));
    };
    Screenshot drawn;
    (*window)->frame(scene, &drawn);
    if (i >= 2) least_redrawn = std::min(least_redrawn, (*window)->redrawn_pixels());
    ASSERT_EQ(differs_from_whole(**window, drawn), 0u) << "pixels that differ from the whole draw";
  }
  EXPECT_LT(least_redrawn, whole_window / 2) << "frames drew only what changed";
}

}  // namespace
