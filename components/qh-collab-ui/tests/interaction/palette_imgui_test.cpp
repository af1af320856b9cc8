#include "qh_collab_ui/interaction/palette.hpp"

#include "headless_gui.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace qh_collab_ui {
namespace {

struct HeadlessStrip {
  test::HeadlessGui gui;

  PaletteResult frame(AnnotationLayer& layer, bool locked, ImVec2 mouse, bool down) {
    PaletteResult result;
    gui.frame(mouse, down, [&] { result = tool_palette(layer, nullptr, locked); });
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
