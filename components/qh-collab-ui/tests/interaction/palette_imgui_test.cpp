// The strip in an ImGui context without a backend: a built atlas, a display size, and the mouse set per
// frame. Items sit where the previous frame laid them out.
#include "qh_collab_ui/interaction/palette.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace qh_collab_ui {
namespace {

class HeadlessStrip {
 public:
  HeadlessStrip() {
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
  ~HeadlessStrip() { ImGui::DestroyContext(context_); }
  HeadlessStrip(const HeadlessStrip&) = delete;
  HeadlessStrip& operator=(const HeadlessStrip&) = delete;

  PaletteResult frame(AnnotationLayer& layer, bool locked, ImVec2 mouse, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 200));
    ImGui::Begin("strip", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    const PaletteResult result = tool_palette(layer, nullptr, locked);
    ImGui::End();
    ImGui::Render();
    return result;
  }

  // Press and release over three frames; the flags of every frame.
  PaletteResult click(AnnotationLayer& layer, bool locked, ImVec2 at) {
    PaletteResult any;
    for (const bool down : {false, true, false}) {
      const PaletteResult r = frame(layer, locked, at, down);
      any.undo = any.undo || r.undo;
      any.clear = any.clear || r.clear;
    }
    return any;
  }

 private:
  ImGuiContext* context_ = nullptr;
};

// The first item of the strip, Select, sits at the window's padding.
const ImVec2 kSelectButton(10, 12);

TEST(ToolStrip, AClickOnSelectChoosesIt) {
  HeadlessStrip gui;
  AnnotationLayer layer;
  layer.tool = tool::Line{MapPoint{1, 2}};
  gui.frame(layer, false, ImVec2(-100, -100), false);
  const PaletteResult result = gui.click(layer, false, kSelectButton);
  EXPECT_EQ(layer.tool, AnnotationTool{tool::Select{}});
  EXPECT_FALSE(result.undo);
  EXPECT_FALSE(result.clear);
}

TEST(ToolStrip, ALockedStripTakesNoClick) {
  HeadlessStrip gui;
  AnnotationLayer layer;
  layer.tool = tool::Line{MapPoint{1, 2}};
  gui.frame(layer, true, ImVec2(-100, -100), false);
  // Every point of the strip's first rows, clicked in turn.
  for (float x = 4; x < 800; x += 6) {
    for (const float y : {12.0F, 34.0F}) {
      const PaletteResult result = gui.click(layer, true, ImVec2(x, y));
      ASSERT_FALSE(result.undo || result.clear) << x << ", " << y;
    }
  }
  EXPECT_EQ(layer.tool, (AnnotationTool{tool::Line{MapPoint{1, 2}}}));
  EXPECT_EQ(layer.color, AnnotationLayer{}.color);
  EXPECT_EQ(layer.stroke_width, 2.0F);
  EXPECT_TRUE(layer.history.empty());

  // Unlocked, the same sweep reaches the tools, swatches and buttons.
  bool undo = false;
  bool clear = false;
  for (float x = 4; x < 800; x += 6) {
    const PaletteResult result = gui.click(layer, false, ImVec2(x, 12));
    undo = undo || result.undo;
    clear = clear || result.clear;
  }
  EXPECT_TRUE(undo);
  EXPECT_TRUE(clear);
  EXPECT_FALSE(layer.history.empty());
}

}  // namespace
}  // namespace qh_collab_ui
