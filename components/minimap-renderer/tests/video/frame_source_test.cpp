#include "krev_minimap_renderer/video/frame_source.hpp"

#include "../canvas/test_fonts.hpp"
#include "krev_minimap_renderer/canvas/frame_canvas.hpp"

#include <gtest/gtest.h>

using namespace krev_minimap_renderer;

TEST(CanvasFrameSource, DrawsAWholeFrameWithNothingLeftInTheMapLayer) {
  FrameCanvas canvas(std::nullopt, canvas_test::dejavu_set(), PanelLayout::RightPanel);
  struct Source final : video::CanvasFrameSource {
    using CanvasFrameSource::CanvasFrameSource;
    float clock() const override { return 0; }
    std::optional<float> battle_end_clock() const override { return std::nullopt; }
    void build_frame(float) override {
      commands.clear();
      commands.push_back(DrawCommand{DrawCommand::TorpedoDot{{100, 100}, {255, 0, 0}}});
    }
    void build_final_frame() override {}
  } source(canvas);

  source.build_frame(0);
  const RgbImage frame = source.draw_frame();
  EXPECT_FALSE(canvas.map_layer_dirty());
  EXPECT_EQ(frame.width, canvas.frame_width());
  EXPECT_EQ(frame.height, FrameCanvas::kFrameHeight);
  EXPECT_EQ(frame.data.size(), std::size_t{frame.width} * frame.height * 3);
  // Each frame starts from a cleared canvas.
  EXPECT_EQ(source.draw_frame().data, frame.data);
}

// A buffer handed back by the encoder still holds an old frame: drawing into it overwrites every byte.
TEST(CanvasFrameSource, DrawingIntoAUsedBufferGivesTheSameFrame) {
  FrameCanvas canvas(std::nullopt, canvas_test::dejavu_set(), PanelLayout::BothPanels);
  DrawCommandList commands;
  commands.push_back(DrawCommand{DrawCommand::TorpedoDot{{100, 100}, {255, 0, 0}}});
  commands.push_back(DrawCommand{DrawCommand::Timer{std::nullopt, 65.0f}});
  commands.push_back(DrawCommand{DrawCommand::TorpedoDot{{300, 40}, {0, 255, 0}}});
  const RgbImage fresh = video::draw_on_canvas(canvas, commands);
  for (const std::size_t size : {fresh.data.size(), std::size_t{12}, fresh.data.size() + 30}) {
    RgbImage used{1, 1, std::vector<std::uint8_t>(size, 0xAB)};
    video::draw_on_canvas(canvas, commands, used);
    EXPECT_EQ(used.width, fresh.width);
    EXPECT_EQ(used.height, fresh.height);
    EXPECT_EQ(used.data, fresh.data) << size;
  }
}

// Drawn straight into an encoder's layout, a frame is the RGB frame converted, also where the top bar leaves
// pixels that are not quite opaque; a source asked for RGB declines.
TEST(CanvasFrameSource, DrawsIntoAnEncoderLayoutAsTheRgbFrameConverted) {
  FrameCanvas canvas(std::nullopt, canvas_test::dejavu_set(), PanelLayout::RightPanel);
  struct Source final : video::CanvasFrameSource {
    using CanvasFrameSource::CanvasFrameSource;
    float clock() const override { return 0; }
    std::optional<float> battle_end_clock() const override { return std::nullopt; }
    void build_frame(float) override {}
    void build_final_frame() override {}
    void set(DrawCommandList list) { commands = std::move(list); }
  } source(canvas);
  DrawCommandList marks;
  marks.push_back(DrawCommand{DrawCommand::TorpedoDot{{100, 100}, {255, 0, 0}}});
  marks.push_back(DrawCommand{DrawCommand::Timer{std::nullopt, 65.0f}});
  marks.push_back(DrawCommand{DrawCommand::TorpedoDot{{300, 40}, {0, 255, 0}}});
  marks.push_back(
      DrawCommand{DrawCommand::ScoreBar{"0:00", "-:--", 700, 300, 1000, 1, 0, {80, 200, 120}, {230, 60, 50}}});
  namespace yuv = encoder::yuv;
  for (const DrawCommandList& list : {marks, DrawCommandList{}}) {
    source.set(list);
    const RgbImage rgb = source.draw_frame();
    if (!list.empty()) {
      const Pixmap& pixels = canvas.frame();
      bool translucent = false;
      for (std::size_t i = 3; i < pixels.stride() * pixels.height() && !translucent; i += 4) {
        translucent = pixels.data()[i] != 255;
      }
      EXPECT_TRUE(translucent) << "the frame no longer shows the case of a pixel that is not opaque";
    }
    for (const yuv::Picture picture :
         {yuv::Picture::I420Bt601Limited, yuv::Picture::I420Bt709Limited, yuv::Picture::Nv12Bt709Full}) {
      std::vector<std::uint8_t> expected(yuv::picture_bytes(picture, rgb.width, rgb.height));
      ASSERT_TRUE(yuv::convert_picture(picture, rgb.data, rgb.width, rgb.height, expected));
      std::vector<std::uint8_t> out(expected.size(), 0xAB);
      ASSERT_TRUE(source.draw_picture_into(picture, out));
      EXPECT_EQ(out, expected) << "layout " << int(picture) << " commands " << list.size();
    }
  }
  std::vector<std::uint8_t> rgb(std::size_t{canvas.frame_width()} * FrameCanvas::kFrameHeight * 3);
  EXPECT_FALSE(source.draw_picture_into(yuv::Picture::Rgb, rgb));
}
